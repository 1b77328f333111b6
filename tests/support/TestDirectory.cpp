// The per-run folder of a test: unique by process id and a counter, so two processes never pick
// the same one even with the same test names.
#include "support/TestDirectory.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace velorim::testing {

namespace {

long processId() {
#ifdef _WIN32
  return static_cast<long>(_getpid());
#else
  return static_cast<long>(getpid());
#endif
}

// The test's name as a file name: parameterised tests bring "/", and long names are cut so the
// whole path stays well inside the platforms' limits.
std::string fileNameOf(std::string name) {
  constexpr std::size_t longest = 80;
  for (char &c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_';
    if (!plain) {
      c = '_';
    }
  }
  if (name.size() > longest) {
    name.resize(longest);
  }
  return name;
}

std::string currentTestName() {
  const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (test == nullptr) {
    return "outside-a-test";
  }
  return std::string(test->test_suite_name()) + "." + test->name();
}

} // namespace

TestDirectory::TestDirectory(std::string_view purpose) {
  std::string name = currentTestName();
  if (!purpose.empty()) {
    name.append(".").append(purpose);
  }
  std::string stem = "velorim-";
  stem.append(std::to_string(processId())).append("-").append(fileNameOf(name)).append("-");
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  // The counter keeps two folders of one test in one process apart; create_directory says
  // whether this process made the folder, which makes the choice race-free.
  static unsigned counter = 0;
  for (;;) {
    path_ = base / (stem + std::to_string(++counter));
    if (std::filesystem::create_directories(path_)) {
      return;
    }
  }
}

TestDirectory::~TestDirectory() {
  if (::testing::Test::HasFailure()) {
    std::fprintf(stderr, "the test's folder is kept: %s\n", path_.string().c_str());
    return;
  }
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TestDirectory::file(const std::filesystem::path &relative) const {
  std::filesystem::path whole = path_ / relative;
  std::filesystem::create_directories(whole.parent_path());
  return whole;
}

} // namespace velorim::testing
