# The installed kit on its own: `cmake --install` into a prefix made for this run, then a plug-in
# of its own configured and built against that prefix alone, and played by the installed hostsim
# beside the installed Velorim module.
# cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DPLUGIN_SOURCE=... -DGENERATOR=... -DCXX=...
#       -DBINDIR=... -DLIBDIR=... -DMODULE_SUFFIX=... -P install_test.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/TestRunDirectory.cmake")
velorim_make_run_directory(work install)
set(prefix "${work}/prefix")

function(fail what)
  velorim_fail_in_run_directory("${work}" "${what}")
endfunction()

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    fail("${what} failed (${status}):\n${out}\n${err}")
  endif()
  set(output "${out}${err}" PARENT_SCOPE)
endfunction()

run("cmake --install" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")
foreach(file
    "${BINDIR}/hostsim"
    "${BINDIR}/Velorim${MODULE_SUFFIX}"
    "${LIBDIR}/libpluginsdk${MODULE_SUFFIX}"
    "include/bakkesmod/plugin/bakkesmodplugin.h"
    "include/bakkesmod/wrappers/cvarmanagerwrapper.h"
    "${LIBDIR}/cmake/hostsim/hostsimConfig.cmake")
  if(NOT EXISTS "${prefix}/${file}")
    fail("the installed kit has no ${file}")
  endif()
endforeach()

# The plug-in sees the prefix and nothing of this tree: its sources are copied out, the package
# registry is off, and no source or build folder of the tree may show on a compile or link line.
file(COPY "${PLUGIN_SOURCE}/" DESTINATION "${work}/plugin-source")
run("configuring the plug-in against the prefix" "${CMAKE_COMMAND}" -S "${work}/plugin-source"
  -B "${work}/plugin" -G "${GENERATOR}" "-DCMAKE_CXX_COMPILER=${CXX}" -DCMAKE_BUILD_TYPE=Release
  "-DCMAKE_PREFIX_PATH=${prefix}" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)
run("building the plug-in" "${CMAKE_COMMAND}" --build "${work}/plugin" --verbose)
set(build_log "${output}")
file(READ "${work}/plugin/compile_commands.json" commands)
foreach(tree "${SOURCE_DIR}" "${BUILD_DIR}")
  string(FIND "${commands}${build_log}" "${tree}" found)
  if(NOT found EQUAL -1)
    fail("the plug-in's build reached into ${tree}:\n${commands}\n${build_log}")
  endif()
endforeach()

file(WRITE "${work}/tiny.session"
  "load\nexpect log TinyPlugin loaded\nexpect cvar tiny_greeting hello from the installed kit\n"
  "unload\nexpect log TinyPlugin unloaded\n")
run("the installed hostsim with the plug-in" "${prefix}/${BINDIR}/hostsim" run --quiet
  --data "${work}/tiny-data" --module "${work}/plugin/TinyPlugin${MODULE_SUFFIX}"
  "${work}/tiny.session")
# Without --module it takes the Velorim module installed beside it.
file(WRITE "${work}/velorim.session" "load\nexpect log Velorim fully initialized!\nunload\n")
run("the installed hostsim with its own module" "${prefix}/${BINDIR}/hostsim" run --quiet
  --data "${work}/velorim-data" "${work}/velorim.session")

velorim_end_run_directory("${work}")
