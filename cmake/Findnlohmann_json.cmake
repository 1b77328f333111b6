# Finds nlohmann-json (nlohmann-json3-dev), the header-only JSON library, on the build machine even
# in a cross build: nlohmann_json_FOUND, nlohmann_json_VERSION and the target
# nlohmann_json::nlohmann_json.
include(HeaderOnlyLibrary)
find_path(nlohmann_json_INCLUDE_DIR nlohmann/json.hpp NO_CMAKE_FIND_ROOT_PATH)
if(nlohmann_json_INCLUDE_DIR)
  # 3.11 keeps its version in a header of its own; earlier releases in json.hpp.
  set(version_header "${nlohmann_json_INCLUDE_DIR}/nlohmann/detail/abi_macros.hpp")
  if(NOT EXISTS "${version_header}")
    set(version_header "${nlohmann_json_INCLUDE_DIR}/nlohmann/json.hpp")
  endif()
  file(STRINGS "${version_header}" version_lines
    REGEX "^#define NLOHMANN_JSON_VERSION_(MAJOR|MINOR|PATCH) [0-9]+")
  set(parts)
  foreach(line IN LISTS version_lines)
    string(REGEX REPLACE ".* ([0-9]+).*" "\\1" part "${line}")
    list(APPEND parts "${part}")
  endforeach()
  list(JOIN parts "." nlohmann_json_VERSION)
endif()
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(nlohmann_json REQUIRED_VARS nlohmann_json_INCLUDE_DIR
  VERSION_VAR nlohmann_json_VERSION)
if(nlohmann_json_FOUND AND NOT TARGET nlohmann_json::nlohmann_json)
  velorim_header_only_library(nlohmann_json::nlohmann_json "${nlohmann_json_INCLUDE_DIR}" nlohmann)
endif()
mark_as_advanced(nlohmann_json_INCLUDE_DIR)
