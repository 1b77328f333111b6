# The imported INTERFACE target of a header-only library of the build machine, whose include path
# is a folder of the build tree holding links to that library's header folders and nothing else.
# A cross build compiles the same headers, yet must never see the machine's own include folder:
# MinGW given /usr/include would read glibc's headers before its own.
#   velorim_header_only_library(TARGET INCLUDE_DIR FOLDER...)
# makes TARGET with ${CMAKE_BINARY_DIR}/header-only/TARGET/FOLDER linked to INCLUDE_DIR/FOLDER.
function(velorim_header_only_library target include_dir)
  string(MAKE_C_IDENTIFIER "${target}" folder_name)
  set(headers "${CMAKE_BINARY_DIR}/header-only/${folder_name}")
  file(MAKE_DIRECTORY "${headers}")
  foreach(folder IN LISTS ARGN)
    if(NOT EXISTS "${headers}/${folder}")
      file(CREATE_LINK "${include_dir}/${folder}" "${headers}/${folder}" SYMBOLIC COPY_ON_ERROR)
    endif()
  endforeach()
  add_library(${target} INTERFACE IMPORTED)
  # An imported target's headers are system headers: a library's own warnings are not ours to fix.
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${headers}")
endfunction()
