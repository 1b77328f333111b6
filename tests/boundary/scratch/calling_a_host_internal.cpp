// A plug-in that calls a function of the host library that is no host interface operation (the
// console's word splitter, declared by hand): it must not link.
#include <string>
#include <string_view>
#include <vector>

#include "bakkesmod/plugin/bakkesmodplugin.h"

namespace hostimpl {
std::vector<std::string> splitConsoleWords(std::string_view line);
} // namespace hostimpl

extern "C" BAKKESMOD_PLUGIN_API std::size_t countWords() {
  return hostimpl::splitConsoleWords("velorim_fullreset now").size();
}
