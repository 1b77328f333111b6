// The in-process runs of the command-line host that the CLI tests share.
#include "HostsimRun.h"

#include <fstream>
#include <sstream>

#include "Cli.h"

namespace velorim::cli_testing {

// Members are initialised in the order the class declares them, so directory_ has to stay declared
// ahead of folder_ and data_, which take their paths from it. data_ is only a path here; nothing
// creates the folder.
HostsimTest::HostsimTest() : folder_(directory_.path()), data_(folder_ / "data") {}

Outcome HostsimTest::hostsim(const std::vector<std::string> &arguments,
                             const std::string &input) const {
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  hostsim::cli::Environment environment;
  environment.defaultModule = VELORIM_MODULE_PATH;
  Outcome outcome;
  outcome.status = hostsim::cli::runCommandLine(arguments, in, out, err, environment);
  outcome.out = out.str();
  outcome.err = err.str();
  return outcome;
}

Outcome HostsimTest::hostsimBeside(const std::filesystem::path &defaultModule,
                                   const std::vector<std::string> &arguments) const {
  // Holds no text, so a command that reads its input meets the end at once.
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  hostsim::cli::Environment environment;
  environment.defaultModule = defaultModule;
  Outcome outcome;
  outcome.status = hostsim::cli::runCommandLine(arguments, in, out, err, environment);
  outcome.out = out.str();
  outcome.err = err.str();
  return outcome;
}

Outcome HostsimTest::runScript(std::string_view text, const std::vector<std::string> &extra,
                               const std::string &name) const {
  const std::filesystem::path script = writeFile(name, text);
  std::vector<std::string> arguments{"run",    "--module",     VELORIM_MODULE_PATH,
                                     "--data", data_.string(), "--quiet"};
  // The extra words go in ahead of the script's path, so an option and its value, such as --trace
  // and a file, stay together before it.
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  arguments.push_back(script.string());
  return hostsim(arguments);
}

std::filesystem::path HostsimTest::writeFile(const std::string &name, std::string_view text) const {
  std::filesystem::path file = folder_ / name;
  // The name may hold subfolders, which are made first because opening the stream creates only the
  // file. The stream closes on return, so callers find the text already written out.
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return file;
}

std::string HostsimTest::readFile(const std::filesystem::path &file) {
  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened gives an empty string, just as an empty one does.
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> HostsimTest::readLines(const std::filesystem::path &file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  // A final newline adds no empty line: "a\nb" and "a\nb\n" both give two entries. A carriage
  // return stays on its line.
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

} // namespace velorim::cli_testing
