// A folder made for one test's run, so that the suites of two checkouts, or of two presets, can
// run at the same time on one machine without sharing a file: under TMPDIR (the system's
// temporary folder), named by the process and the test. Removed when the test passed; kept, and
// named on standard error, when it failed, so what the test left behind can be looked at.
#pragma once

#include <filesystem>
#include <string_view>

namespace velorim::testing {

class TestDirectory {
public:
  // Named after the running test (or "outside-a-test"), with `purpose` appended when given.
  explicit TestDirectory(std::string_view purpose = {});
  ~TestDirectory();
  TestDirectory(const TestDirectory &) = delete;
  TestDirectory &operator=(const TestDirectory &) = delete;

  [[nodiscard]] const std::filesystem::path &path() const { return path_; }
  // `path() / relative`, its parent folders made; the file itself is not created.
  [[nodiscard]] std::filesystem::path file(const std::filesystem::path &relative) const;

private:
  std::filesystem::path path_;
};

} // namespace velorim::testing
