// Running the command-line host in process, each test in a folder of its own, with the real
// module loaded by the platform loader.
#pragma once

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

#include "support/TestDirectory.h"

namespace velorim::cli_testing {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

class HostsimTest : public ::testing::Test {
protected:
  HostsimTest();

  // `hostsim` with exactly these words after its name, standard input reading `input`.
  Outcome hostsim(const std::vector<std::string> &arguments, const std::string &input = {}) const;
  // The same, as a hostsim that finds `defaultModule` beside itself.
  Outcome hostsimBeside(const std::filesystem::path &defaultModule,
                        const std::vector<std::string> &arguments) const;
  // `hostsim run --module VELORIM --data DATA --quiet EXTRA... SCRIPT`, the script written from
  // `text` into the test's folder as `name`.
  Outcome runScript(std::string_view text, const std::vector<std::string> &extra = {},
                    const std::string &name = "test.session") const;

  std::filesystem::path writeFile(const std::string &name, std::string_view text) const;
  [[nodiscard]] static std::string readFile(const std::filesystem::path &file);
  [[nodiscard]] static std::vector<std::string> readLines(const std::filesystem::path &file);

  [[nodiscard]] const std::filesystem::path &folder() const { return folder_; }
  [[nodiscard]] const std::filesystem::path &data() const { return data_; }

private:
  velorim::testing::TestDirectory directory_;
  std::filesystem::path folder_;
  std::filesystem::path data_;
};

} // namespace velorim::cli_testing
