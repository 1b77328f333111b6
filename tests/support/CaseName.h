// How a row of a table of cases shows in GoogleTest: by its own `name` field, as the test's name
// (caseName) and where a failure prints the row (PrintTo), instead of a dump of the row's bytes.
// A file whose rows live in an unnamed namespace brings PrintTo in there with
// `using velorim::testing::PrintTo;`, where GoogleTest's lookup finds it.
#pragma once

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace velorim::testing {

template <typename Case> std::string caseName(const ::testing::TestParamInfo<Case> &row) {
  return row.param.name;
}

template <typename Case>
concept NamedCase = requires(const Case &row) {
  std::string(row.name);
};

template <NamedCase Case> void PrintTo(const Case &row, std::ostream *out) {
  *out << row.name;
}

} // namespace velorim::testing
