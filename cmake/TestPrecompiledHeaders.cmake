# One precompiled header for every GoogleTest program: velorim_use_test_precompiled_headers(<target>).
# GoogleTest's header and the standard headers the suites share are most of what a test source's
# compile parses, so the first program registered precompiles them and every later one reuses
# that header instead of making its own. All test programs of one build tree share its compile
# flags, which a reused header needs; CMake gives GCC -Winvalid-pch, so a header the compiler
# would skip stops the build under -Werror rather than quietly costing the time again.
#
# A forced header could hide an #include missing from a test source. The lint presets configure
# with CMAKE_DISABLE_PRECOMPILE_HEADERS, so clang-tidy parses every source with the includes it
# names and fails on one it lacks.
include_guard(GLOBAL)

set(VELORIM_TEST_PRECOMPILED_HEADERS
  <gtest/gtest.h>
  <algorithm>
  <chrono>
  <cstdint>
  <cstdlib>
  <filesystem>
  <fstream>
  <functional>
  <limits>
  <memory>
  <optional>
  <sstream>
  <string>
  <string_view>
  <thread>
  <utility>
  <vector>
)

function(velorim_use_test_precompiled_headers target)
  if(CMAKE_DISABLE_PRECOMPILE_HEADERS)
    return()
  endif()
  get_property(owner GLOBAL PROPERTY VELORIM_TEST_PRECOMPILED_HEADERS_OWNER)
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    target_precompile_headers(${target} PRIVATE ${VELORIM_TEST_PRECOMPILED_HEADERS})
    set_property(GLOBAL PROPERTY VELORIM_TEST_PRECOMPILED_HEADERS_OWNER ${target})
  endif()
endfunction()
