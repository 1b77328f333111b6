// The test seam of the file layer: the one place every write asks whether it should fail.
#include "hostsim/FileFaults.h"

#include <utility>

#include "FileFaultSeam.h"

namespace hostsim {

namespace {

// A function-local static is built on first use, so a fault can be set even while other files'
// statics are being initialised. It starts out empty, and the reference lets the setter replace it
// in place.
WriteFault &currentFault() {
  static WriteFault fault;
  return fault;
}

SaveStepObserver &currentObserver() {
  static SaveStepObserver observer;
  return observer;
}

WriteDiversion &currentDiversion() {
  static WriteDiversion diversion;
  return diversion;
}

} // namespace

// The new fault replaces the previous one for the whole process; passing an empty one turns
// injection off.
void injectWriteFaults(WriteFault fault) {
  currentFault() = std::move(fault);
}

void observeSaveSteps(SaveStepObserver observer) {
  currentObserver() = std::move(observer);
}

void divertWrites(WriteDiversion diversion) {
  currentDiversion() = std::move(diversion);
}

std::error_code injectedWriteFault(const std::filesystem::path &file) {
  return files::injectedFault(file);
}

void savedStepDone(std::string_view step, const std::filesystem::path &file) {
  files::observedSaveStep(step, file);
}

namespace files {

std::error_code injectedFault(const std::filesystem::path &file) {
  const WriteFault &fault = currentFault();
  // A default error_code holds zero, which means no error, so without a fault set the write goes
  // ahead.
  return fault ? fault(file) : std::error_code();
}

void observedSaveStep(std::string_view step, const std::filesystem::path &file) {
  if (const SaveStepObserver &observer = currentObserver()) {
    observer(step, file);
  }
}

std::filesystem::path divertedTo(const std::filesystem::path &file) {
  const WriteDiversion &diversion = currentDiversion();
  // No diversion set gives the same answer as one that declines: an empty path.
  return diversion ? diversion(file) : std::filesystem::path();
}

} // namespace files

} // namespace hostsim
