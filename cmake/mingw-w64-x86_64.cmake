# Cross-builds the 64-bit Windows module, host library and tests with Debian's MinGW-w64 (POSIX
# threads) and runs what ctest starts under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELORIM_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELORIM_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELORIM_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VELORIM_MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${VELORIM_MINGW_TRIPLE}-objdump)

# Libraries, headers and packages come from the MinGW sysroot and from the prefixes the build
# names in CMAKE_PREFIX_PATH (an installed hostsim kit, say), never from the build machine's own
# Linux ones. Under mode ONLY every search path is moved under a root, so a prefix named by
# itself would be looked for inside the sysroot; each is made a root too, and CMake takes a path
# that already lies under a root as it is. Mode BOTH would find the kit as well, but would also
# hand a Windows build the Linux packages under /usr (SDL2's, GTest's). A package's own
# <Name>_DIR is read as it is in either mode.
set(CMAKE_FIND_ROOT_PATH /usr/${VELORIM_MINGW_TRIPLE})
set(velorim_named_prefixes ${CMAKE_PREFIX_PATH})
if(DEFINED ENV{CMAKE_PREFIX_PATH})
  # The environment's list is split as the system splits PATH, ':' here.
  string(REPLACE ":" ";" velorim_environment_prefixes "$ENV{CMAKE_PREFIX_PATH}")
  list(APPEND velorim_named_prefixes ${velorim_environment_prefixes})
endif()
foreach(velorim_prefix IN LISTS velorim_named_prefixes)
  if(IS_ABSOLUTE "${velorim_prefix}")
    list(APPEND CMAKE_FIND_ROOT_PATH "${velorim_prefix}")
  endif()
endforeach()
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config would otherwise answer with the build machine's own Linux libraries.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/${VELORIM_MINGW_TRIPLE}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# The C++ run-time, libgcc and winpthread go into every binary, so that a machine needs only the
# system DLLs and ours. `-static` only changes how `-l` libraries are looked up; our own DLLs are
# linked through their import libraries by full path and stay DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# ctest starts every Windows program of this build through Wine, in a prefix of the build tree's
# own.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${CMAKE_BINARY_DIR}")
