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
