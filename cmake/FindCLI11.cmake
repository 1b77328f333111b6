# Finds CLI11 (libcli11-dev), the header-only command-line parser, on the build machine even in a
# cross build: CLI11_FOUND, CLI11_VERSION and the target CLI11::CLI11.
include(HeaderOnlyLibrary)
find_path(CLI11_INCLUDE_DIR CLI/CLI.hpp NO_CMAKE_FIND_ROOT_PATH)
if(CLI11_INCLUDE_DIR AND EXISTS "${CLI11_INCLUDE_DIR}/CLI/Version.hpp")
  file(STRINGS "${CLI11_INCLUDE_DIR}/CLI/Version.hpp" version_line
    REGEX "^#define CLI11_VERSION \"[0-9.]+\"")
  string(REGEX REPLACE ".*\"([0-9.]+)\".*" "\\1" CLI11_VERSION "${version_line}")
endif()
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(CLI11 REQUIRED_VARS CLI11_INCLUDE_DIR VERSION_VAR CLI11_VERSION)
if(CLI11_FOUND AND NOT TARGET CLI11::CLI11)
  velorim_header_only_library(CLI11::CLI11 "${CLI11_INCLUDE_DIR}" CLI)
endif()
mark_as_advanced(CLI11_INCLUDE_DIR)
