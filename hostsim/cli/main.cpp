// The entry point of `hostsim`: finds the module built beside it and hands over to the CLI.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "Cli.h"
#include "Platform.h"
#ifdef HOSTSIM_HAVE_VALIDATE
#include "hostsim/Validate.h"
#endif

#ifndef HOSTSIM_MODULE_FILE_NAME
#error "the build names the default module's file"
#endif

namespace {

// The Velorim module next to hostsim (an installed layout), else where the build tree puts it
// relative to hostsim.
std::filesystem::path defaultModule(const char *argv0) {
  std::filesystem::path executable = hostsim::cli::executableFile();
  if (executable.empty() && argv0 != nullptr) {
    executable = argv0;
  }
  if (executable.empty()) {
    return {};
  }
  const std::filesystem::path folder = executable.parent_path();
  std::filesystem::path beside = folder / HOSTSIM_MODULE_FILE_NAME;
  std::error_code ignored;
  if (std::filesystem::exists(beside, ignored)) {
    return beside;
  }
#ifdef HOSTSIM_MODULE_FROM_EXECUTABLE
  return (folder / HOSTSIM_MODULE_FROM_EXECUTABLE).lexically_normal();
#else
  return beside;
#endif
}

} // namespace

int main(int argc, char **argv) {
  try {
#ifdef HOSTSIM_HAVE_VALIDATE
    // Where the validator's children are this program started again, they start here.
    if (const auto status = hostsim::validate::serveChildJob(argc, argv)) {
      return *status;
    }
#endif
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    hostsim::cli::Environment environment;
    environment.defaultModule = defaultModule(argc > 0 ? argv[0] : nullptr);
    environment.interactive = hostsim::cli::standardInputIsTerminal();
    environment.closeOnSignals = true;
    environment.inputIsStandardInput = true;
    return hostsim::cli::runCommandLine(arguments, std::cin, std::cout, std::cerr, environment);
  } catch (const std::exception &problem) {
    std::cerr << "hostsim: " << problem.what() << "\n";
    return 2;
  }
}
