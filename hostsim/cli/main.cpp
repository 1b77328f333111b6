// The entry point of `hostsim`: serves the validator's children, finds the module and the
// validator's baseline beside it (or where the build puts them) and hands over to the CLI.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "Cli.h"
#include "hostsim/platform/Process.h"
#ifdef HOSTSIM_HAVE_VALIDATE
#include "hostsim/Validate.h"
#endif

namespace {

// The module named `fileName` next to hostsim (an installed layout), else where the build tree
// puts it (`fromExecutable`, relative to hostsim's folder, when the build names it).
std::filesystem::path besideOrBuilt(const std::filesystem::path &executable, const char *fileName,
                                    const char *fromExecutable) {
  if (executable.empty()) {
    return {};
  }
  const std::filesystem::path folder = executable.parent_path();
  std::filesystem::path beside = folder / fileName;
  std::error_code ignored;
  if (std::filesystem::exists(beside, ignored) || fromExecutable == nullptr) {
    return beside;
  }
  return (folder / fromExecutable).lexically_normal();
}

} // namespace

int main(int argc, char **argv) {
  // Started with a standard stream closed, the first file opened would take its number, and the
  // echo of the console log would land in console.log beside the log's own lines.
  hostsim::platform::openMissingStandardStreams();
  try {
#ifdef HOSTSIM_HAVE_VALIDATE
    // Where the validator's children are this program started again, they start here.
    if (const auto status = hostsim::validate::serveChildJob(argc, argv)) {
      return *status;
    }
#endif
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    hostsim::cli::Environment environment;
    std::filesystem::path executable = hostsim::platform::executableFile();
    if (executable.empty() && argc > 0 && argv[0] != nullptr) {
      executable = argv[0];
    }
#ifdef HOSTSIM_MODULE_FILE_NAME
    // The default module is the build's choice (hostsim_set_default_module); without one,
    // --module is needed.
    environment.defaultModule =
        besideOrBuilt(executable, HOSTSIM_MODULE_FILE_NAME, HOSTSIM_MODULE_FROM_EXECUTABLE);
#endif
#ifdef HOSTSIM_BASELINE_FILE_NAME
    // Installed, the validator's baseline lies beside hostsim as the module does.
    environment.defaultBaseline =
        besideOrBuilt(executable, HOSTSIM_BASELINE_FILE_NAME, HOSTSIM_BASELINE_FROM_EXECUTABLE);
#endif
    environment.interactive = hostsim::platform::standardInputIsTerminal();
    environment.closeOnSignals = true;
    environment.inputIsStandardInput = true;
    return hostsim::cli::runCommandLine(arguments, std::cin, std::cout, std::cerr, environment);
  } catch (const std::exception &problem) {
    std::cerr << "hostsim: " << problem.what() << "\n";
    return 2;
  }
}
