// A call of the host into the plug-in: what it is for, kept where a crash report can read it,
// and whatever the plug-in throws turned into the host's own ModuleError, its text copied while
// the module that may hold the exception's type is surely still loaded.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "hostsim/Module.h"

namespace hostimpl {

// While it lives, `pluginCallUnderWay` names the call: `what` and, when given, `name` quoted.
class PluginCallNote {
public:
  PluginCallNote(std::string_view what, std::string_view name) noexcept;
  PluginCallNote(const PluginCallNote &) = delete;
  PluginCallNote &operator=(const PluginCallNote &) = delete;
  ~PluginCallNote();
  // "the event \"NAME\"", "a frame", ...: what the call is for in a report.
  [[nodiscard]] std::string text() const;

private:
  int depth_;
};

template <typename Call>
decltype(auto) callPlugin(std::string_view what, std::string_view name, Call &&call) {
  const PluginCallNote note(what, name);
  try {
    return call();
  } catch (const hostsim::ModuleError &) {
    // Already the host's: a call into the plug-in from inside another.
    throw;
  } catch (const std::exception &error) {
    throw hostsim::ModuleError(note.text() + " threw: " + error.what());
  } catch (...) {
    throw hostsim::ModuleError(note.text() + " threw something that is not a std::exception");
  }
}

} // namespace hostimpl
