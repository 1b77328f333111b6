// The name GoogleTest shows for a row of a table of cases: the row's own `name` field.
#pragma once

#include <gtest/gtest.h>
#include <string>

namespace velorim::testing {

template <typename Case> std::string caseName(const ::testing::TestParamInfo<Case> &row) {
  return row.param.name;
}

} // namespace velorim::testing
