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

# The modules the suites load (the validator's faulty plug-ins, the shot clocks, the fake modules)
# are one source each, and parsing the standard headers was 1.3 of the 1.7 CPU-seconds of one, in
# every tree, for 62 of them. They reuse one precompiled header of those headers, made by a target
# of its own: it has no compile definitions, since GCC and clang refuse a header made with a
# macro that a reusing module defines another way (every module has its own <target>_EXPORTS,
# and a family of them its own fault number), while a macro the header never saw is no obstacle.
# It has the modules' optimisation too, which the compilers do check.
set(VELORIM_FIXTURE_PRECOMPILED_HEADERS
  <chrono>
  <cstdint>
  <cstring>
  <functional>
  <memory>
  <optional>
  <sstream>
  <string>
  <string_view>
  <thread>
  <unordered_map>
  <utility>
  <vector>
)

# velorim_use_fixture_precompiled_headers(<target>): a test fixture module takes the shared header.
function(velorim_use_fixture_precompiled_headers target)
  if(CMAKE_DISABLE_PRECOMPILE_HEADERS)
    return()
  endif()
  if(NOT TARGET velorim_fixture_headers)
    # CMake makes a reused header only for a target with a source of its own: an empty one.
    set(source "${CMAKE_CURRENT_BINARY_DIR}/velorim_fixture_headers.cpp")
    file(CONFIGURE OUTPUT "${source}" CONTENT "// The shared header's own unit: nothing of its own.\n")
    add_library(velorim_fixture_headers OBJECT "${source}")
    target_precompile_headers(velorim_fixture_headers PRIVATE ${VELORIM_FIXTURE_PRECOMPILED_HEADERS})
    strict_warnings(velorim_fixture_headers)
    velorim_test_optimization(velorim_fixture_headers)
  endif()
  target_precompile_headers(${target} REUSE_FROM velorim_fixture_headers)
endfunction()
