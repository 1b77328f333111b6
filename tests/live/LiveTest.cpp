// The live tests' run folders and file reading.
#include "LiveTest.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace velorim::live_testing {

RunFolder::RunFolder() {
  // Short, so that a socket inside it stays within the length a socket's path may have; the
  // test's name is written inside instead.
  static int runs = 0;
  const char *temporary = std::getenv("TMPDIR");
  path_ = std::filesystem::path(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") /
          ("velorim-live-" + std::to_string(getpid()) + "-" + std::to_string(++runs));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
  const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::ofstream(path_ / "test-name") << test->test_suite_name() << "." << test->name() << "\n";
}

RunFolder::~RunFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string readFile(const std::filesystem::path &file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

} // namespace velorim::live_testing
