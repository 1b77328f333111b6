// A build without a line editor: the console reads plain lines.
#include "LineEditor.h"

namespace hostsim::cli {

std::unique_ptr<ConsoleInput> lineEditor(const EditorSettings & /*settings*/) {
  return nullptr;
}

} // namespace hostsim::cli
