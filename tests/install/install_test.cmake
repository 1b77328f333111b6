# The installed kit on its own: `cmake --install` into a prefix made for this run, then a plug-in
# configured from a copy of its own folder and built against that prefix alone, played through a
# session and validated by the installed hostsim, and the installed Velorim module played beside
# it.
# cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DPLUGIN_SOURCE=... -DPLUGIN=... -DSESSION=...
#       -DGENERATOR=... -DCXX=... -DBINDIR=... -DLIBDIR=... -DDATADIR=... -DMODULE_SUFFIX=...
#       -DHOSTSIM_VERSION=...
#       -P install_test.cmake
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
set(base_source "${prefix}/${DATADIR}/hostsim/src/bakkesmodplugin.cpp")
set(baseline "${prefix}/${BINDIR}/hostsim_baseline${MODULE_SUFFIX}")
foreach(file
    "${prefix}/${BINDIR}/hostsim"
    "${prefix}/${BINDIR}/Velorim${MODULE_SUFFIX}"
    "${baseline}"
    "${prefix}/${LIBDIR}/libpluginsdk${MODULE_SUFFIX}"
    "${prefix}/include/bakkesmod/plugin/bakkesmodplugin.h"
    "${prefix}/include/bakkesmod/wrappers/cvarmanagerwrapper.h"
    "${base_source}"
    "${prefix}/${LIBDIR}/cmake/hostsim/hostsimConfig.cmake")
  if(NOT EXISTS "${file}")
    fail("the installed kit has no ${file}")
  endif()
endforeach()

# The package and the program are hostsim's, with hostsim's version, not a plug-in's.
include("${prefix}/${LIBDIR}/cmake/hostsim/hostsimConfigVersion.cmake")
if(NOT PACKAGE_VERSION STREQUAL HOSTSIM_VERSION)
  fail("the installed package carries version ${PACKAGE_VERSION}, not hostsim's ${HOSTSIM_VERSION}")
endif()
run("the installed hostsim's version" "${prefix}/${BINDIR}/hostsim" --version)
if(NOT output MATCHES "^hostsim ${HOSTSIM_VERSION}\n")
  fail("the installed hostsim says\n${output}\nnot hostsim ${HOSTSIM_VERSION}")
endif()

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
# The base class the module defines comes from the kit, not from the plug-in's own sources.
string(FIND "${commands}" "\"file\": \"${base_source}\"" found)
if(found EQUAL -1)
  fail("the plug-in's build did not compile the kit's ${base_source}:\n${commands}")
endif()

set(module "${work}/plugin/${PLUGIN}${MODULE_SUFFIX}")
run("the installed hostsim playing ${SESSION}" "${prefix}/${BINDIR}/hostsim" run --quiet
  --data "${work}/plugin-data" --module "${module}" --trace "${work}/plugin.trace" "${SESSION}")
# The host reached the plug-in's own onUnload through the base class compiled from the kit: at
# the session's last unload GoalTally saves its tally once more.
file(READ "${work}/plugin.trace" trace)
string(REGEX MATCH "\n# [^\n]*:[0-9]+ unload\n[^#]*$" last_unload "${trace}")
if(NOT last_unload MATCHES "\nCVarWrapper::setValue goaltally_goals ")
  fail("GoalTally's onUnload did not run at the last unload:\n${trace}")
endif()
# The host checks alone (the plug-in has no profile), judged against the baseline installed beside
# hostsim, which it finds there as it finds its own module: not the build tree's.
run("the installed validator on the plug-in" "${prefix}/${BINDIR}/hostsim" validate
  --module "${module}" --seed 20261218 --json "${work}/validate.json")
file(READ "${work}/validate.json" report)
string(FIND "${report}" "\"baseline\": \"${baseline}\"," found)
if(found EQUAL -1)
  fail("the installed validator did not judge against the installed baseline:\n${report}")
endif()
# Without --module it takes the Velorim module installed beside it.
file(WRITE "${work}/velorim.session" "load\nexpect log Velorim fully initialized!\nunload\n")
run("the installed hostsim with its own module" "${prefix}/${BINDIR}/hostsim" run --quiet
  --data "${work}/velorim-data" "${work}/velorim.session")

velorim_end_run_directory("${work}")
