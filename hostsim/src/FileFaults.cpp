// The test seam of the file layer: the one place every write asks whether it should fail.
#include "hostsim/FileFaults.h"

#include <utility>

#include "FileFaultSeam.h"

namespace hostsim {

namespace {

WriteFault &currentFault() {
  static WriteFault fault;
  return fault;
}

} // namespace

void injectWriteFaults(WriteFault fault) {
  currentFault() = std::move(fault);
}

namespace files {

std::error_code injectedFault(const std::filesystem::path &file) {
  const WriteFault &fault = currentFault();
  return fault ? fault(file) : std::error_code();
}

} // namespace files

} // namespace hostsim
