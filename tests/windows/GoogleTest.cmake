# GoogleTest for the Windows cross build. Debian ships no MinGW build of it, only its sources
# (package googletest, at /usr/src/googletest), so the build compiles them with its own toolchain.
set(VELORIM_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH
  "GoogleTest sources that the Windows build compiles")
if(NOT EXISTS "${VELORIM_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
  message(FATAL_ERROR "No GoogleTest sources at ${VELORIM_GOOGLETEST_SOURCE_DIR}: install the "
    "Debian package googletest or set VELORIM_GOOGLETEST_SOURCE_DIR")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# SYSTEM: its headers are not held to our warnings.
add_subdirectory("${VELORIM_GOOGLETEST_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/googletest"
  EXCLUDE_FROM_ALL SYSTEM)
# The names the Linux build gets from find_package; this googletest may define them itself.
foreach(library gtest gtest_main)
  if(NOT TARGET GTest::${library})
    add_library(GTest::${library} ALIAS ${library})
  endif()
endforeach()
include(GoogleTest)

# Under Wine each start of a test binary costs a Wine start, and a binary's test listing comes
# back with CRLF line ends that per-test discovery takes into the test names. So in this build
# every GoogleTest binary runs as one ctest test, under the same name as the binary; its own
# output still names each failing test.
function(gtest_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_PRETTY_TYPES;NO_PRETTY_VALUES"
    "TEST_PREFIX;TEST_SUFFIX;WORKING_DIRECTORY;TEST_LIST;DISCOVERY_TIMEOUT;XML_OUTPUT_DIR;DISCOVERY_MODE"
    "EXTRA_ARGS;PROPERTIES;TEST_FILTER")
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  set(name "${arg_TEST_PREFIX}${target}${arg_TEST_SUFFIX}")
  add_test(NAME "${name}" COMMAND ${target} --gtest_brief=1 ${arg_EXTRA_ARGS}
    WORKING_DIRECTORY "${arg_WORKING_DIRECTORY}")
  if(arg_PROPERTIES)
    set_tests_properties("${name}" PROPERTIES ${arg_PROPERTIES})
  endif()
endfunction()
