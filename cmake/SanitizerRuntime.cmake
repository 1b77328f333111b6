# A clang build with AddressSanitizer or UndefinedBehaviorSanitizer takes the sanitizers' run-time
# as a shared library, as GCC's does. Left to itself clang links the run-time statically into
# executables only and leaves a library's or module's calls into it undefined, for whichever
# program loads it to bring: a module then names what neither the host library nor the run-times
# it needs define, and one linked with -z,defs (Velorim) does not link at all. With the shared
# run-time every library and module needs it by name, as GCC's need libasan.so.
#
# The run-time lives in clang's own folder, which is on no loader path, so the programs built
# here, and the ones installed from here, carry that folder in their rpath.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang"
   OR NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*(address|undefined)")
  return()
endif()

execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-runtime-dir
  OUTPUT_VARIABLE VELORIM_SANITIZER_RUNTIME_DIR OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE runtime_dir_status)
file(GLOB sanitizer_runtimes "${VELORIM_SANITIZER_RUNTIME_DIR}/libclang_rt.asan*.so"
  "${VELORIM_SANITIZER_RUNTIME_DIR}/libclang_rt.ubsan_standalone*.so")
if(NOT runtime_dir_status EQUAL 0 OR NOT sanitizer_runtimes)
  string(REGEX MATCH "^[0-9]+" clang_major "${CMAKE_CXX_COMPILER_VERSION}")
  message(FATAL_ERROR "clang's shared sanitizer run-time is not in "
    "\"${VELORIM_SANITIZER_RUNTIME_DIR}\" (${CMAKE_CXX_COMPILER} -print-runtime-dir); on Debian "
    "it comes with libclang-rt-${clang_major}-dev")
endif()

add_link_options(-shared-libsan)
list(APPEND CMAKE_BUILD_RPATH "${VELORIM_SANITIZER_RUNTIME_DIR}")
list(APPEND CMAKE_INSTALL_RPATH "${VELORIM_SANITIZER_RUNTIME_DIR}")
