# Finds libedit, the BSD line editor, through pkg-config: LibEdit_FOUND and the imported target
# LibEdit::LibEdit. -DCMAKE_DISABLE_FIND_PACKAGE_LibEdit=ON builds without it.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(PC_LIBEDIT QUIET IMPORTED_TARGET libedit)
endif()
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(LibEdit REQUIRED_VARS PC_LIBEDIT_FOUND VERSION_VAR PC_LIBEDIT_VERSION)
if(LibEdit_FOUND AND NOT TARGET LibEdit::LibEdit)
  add_library(LibEdit::LibEdit INTERFACE IMPORTED)
  target_link_libraries(LibEdit::LibEdit INTERFACE PkgConfig::PC_LIBEDIT)
endif()
