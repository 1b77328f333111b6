# What the install tests share: the kit installed into a prefix made for the run, and a plug-in
# configured and built against that prefix alone, natively or, for a Windows kit, with the
# toolchain the kit carries. The caller names its run folder's stem and gets `work` and `prefix`.
#   kit_install(<stem>)
#   kit_run(<what> <command...>)          fails the test unless the command exits 0; `output`
#   kit_configure_plugin(<source> <build>) the plug-in's configure, as its author would run it
#   kit_end()                              removes the folder of a passed run
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/TestRunDirectory.cmake")

function(fail what)
  velorim_fail_in_run_directory("${work}" "${what}")
endfunction()

function(kit_run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    fail("${what} failed (${status}):\n${out}\n${err}")
  endif()
  set(output "${out}${err}" PARENT_SCOPE)
endfunction()

macro(kit_install stem)
  velorim_make_run_directory(work ${stem})
  set(prefix "${work}/prefix")
  kit_run("cmake --install" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")
  set(kit_share "${prefix}/${DATADIR}/hostsim")
  # A Windows kit's programs run under Wine, in a Wine prefix of this run's own, through the
  # runner the kit installs beside its toolchain: nothing of the build tree is on the way.
  set(emulator)
  if(WINDOWS)
    file(MAKE_DIRECTORY "${work}/wine")
    set(emulator "${kit_share}/cmake/wine-run.sh" "${work}/wine")
  endif()
endmacro()

function(kit_configure_plugin source build)
  if(WINDOWS)
    set(compiler "-DCMAKE_TOOLCHAIN_FILE=${kit_share}/cmake/mingw-w64-x86_64.cmake")
  else()
    set(compiler "-DCMAKE_CXX_COMPILER=${CXX}")
  endif()
  kit_run("configuring the plug-in against the prefix" "${CMAKE_COMMAND}" -S "${source}"
    -B "${build}" -G "${GENERATOR}" ${compiler} -DCMAKE_BUILD_TYPE=Release
    "-DCMAKE_PREFIX_PATH=${prefix}" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)
endfunction()

function(kit_end)
  if(WINDOWS)
    # The Wine prefix's server outlives the last program for a few seconds; it must be gone
    # before its folder is.
    find_program(wineserver NAMES wineserver64 wineserver PATHS /usr/lib/wine NO_DEFAULT_PATH)
    if(wineserver)
      execute_process(COMMAND "${CMAKE_COMMAND}" -E env "WINEPREFIX=${work}/wine" "${wineserver}" -w)
    endif()
  endif()
  velorim_end_run_directory("${work}")
endfunction()
