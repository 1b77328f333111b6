# The installed kit on its own: `cmake --install` into a prefix made for this run, then the kit's
# own copy of the example plug-in configured and built against that prefix alone (a Windows kit
# with the toolchain it carries), played through the kit's session and validated by the installed
# hostsim, and the installed Velorim module played beside it. A Windows kit's programs run under
# Wine.
# cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DPLUGIN=... -DGENERATOR=... [-DCXX=... | -DWINDOWS=ON]
#       -DBINDIR=... -DLIBDIR=... -DINCLUDEDIR=... -DDATADIR=... -DDATAROOTDIR=... -DHOSTSIM=...
#       -DHOST_LIBRARIES=<paths in the prefix, "|" apart> -DMODULE_SUFFIX=... -DHOSTSIM_VERSION=...
#       -P install_test.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/InstallKit.cmake")
kit_install(install)

set(hostsim "${prefix}/${BINDIR}/${HOSTSIM}")
set(base_source "${kit_share}/src/bakkesmodplugin.cpp")
set(baseline "${prefix}/${BINDIR}/hostsim_baseline${MODULE_SUFFIX}")
set(example "${kit_share}/examples/${PLUGIN}")
string(TOLOWER "${PLUGIN}" session_stem)
set(session "${kit_share}/examples/${session_stem}.session")
string(REPLACE "|" ";" host_libraries "${HOST_LIBRARIES}")
list(TRANSFORM host_libraries PREPEND "${prefix}/")
set(kit_files
  "${hostsim}" "${prefix}/${BINDIR}/Velorim${MODULE_SUFFIX}" "${baseline}" ${host_libraries}
  "${prefix}/${INCLUDEDIR}/bakkesmod/plugin/bakkesmodplugin.h"
  "${prefix}/${INCLUDEDIR}/bakkesmod/wrappers/cvarmanagerwrapper.h"
  "${base_source}"
  "${prefix}/${LIBDIR}/cmake/hostsim/hostsimConfig.cmake"
  # What a plug-in's author reads and starts from.
  "${prefix}/${DATAROOTDIR}/doc/hostsim/README.md"
  "${prefix}/${INCLUDEDIR}/hostsim/GameEvents.h"
  "${session}"
  "${kit_share}/cmake/mingw-w64-x86_64.cmake"
  "${kit_share}/cmake/wine-run.sh")
# The example whole, as the tree has it.
file(GLOB example_files RELATIVE "${SOURCE_DIR}/examples/plugins/${PLUGIN}"
  "${SOURCE_DIR}/examples/plugins/${PLUGIN}/*")
foreach(file IN LISTS example_files)
  list(APPEND kit_files "${example}/${file}")
endforeach()
foreach(file IN LISTS kit_files)
  if(NOT EXISTS "${file}")
    fail("the installed kit has no ${file}")
  endif()
endforeach()

# The events the installed header names are the ones the plug-in hooks, spelled alike.
file(READ "${prefix}/${INCLUDEDIR}/hostsim/GameEvents.h" events_header)
file(STRINGS "${example}/${PLUGIN}.h" hooked REGEX "\"Function [^\"]+\"")
foreach(line IN LISTS hooked)
  string(REGEX MATCH "\"Function [^\"]+\"" event "${line}")
  string(FIND "${events_header}" "${event}" found)
  if(found EQUAL -1)
    fail("the installed GameEvents.h does not name ${event}, which ${PLUGIN} hooks")
  endif()
endforeach()

# The package and the program are hostsim's, with hostsim's version, not a plug-in's.
include("${prefix}/${LIBDIR}/cmake/hostsim/hostsimConfigVersion.cmake")
if(NOT PACKAGE_VERSION STREQUAL HOSTSIM_VERSION)
  fail("the installed package carries version ${PACKAGE_VERSION}, not hostsim's ${HOSTSIM_VERSION}")
endif()
kit_run("the installed hostsim's version" ${emulator} "${hostsim}" --version)
if(NOT output MATCHES "^hostsim ${HOSTSIM_VERSION}\r?\n")
  fail("the installed hostsim says\n${output}\nnot hostsim ${HOSTSIM_VERSION}")
endif()

# The plug-in sees the prefix and nothing of this tree: it builds from the kit's copy, the
# package registry is off, and no source or build folder of the tree may show on a compile or
# link line.
kit_configure_plugin("${example}" "${work}/plugin")
kit_run("building the plug-in" "${CMAKE_COMMAND}" --build "${work}/plugin" --verbose)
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
kit_run("the installed hostsim playing ${session}" ${emulator} "${hostsim}" run --quiet
  --data "${work}/plugin-data" --module "${module}" --trace "${work}/plugin.trace" "${session}")
# The host reached the plug-in's own onUnload through the base class compiled from the kit: at
# the session's last unload GoalTally saves its tally once more.
file(READ "${work}/plugin.trace" trace)
string(REPLACE "\r\n" "\n" trace "${trace}")
string(REGEX MATCH "\n# [^\n]*:[0-9]+ unload\n[^#]*$" last_unload "${trace}")
if(NOT last_unload MATCHES "\nCVarWrapper::setValue goaltally_goals ")
  fail("GoalTally's onUnload did not run at the last unload:\n${trace}")
endif()
# The host checks alone (the plug-in has no profile), judged against the baseline installed beside
# hostsim, which it finds there as it finds its own module: not the build tree's.
kit_run("the installed validator on the plug-in" ${emulator} "${hostsim}" validate
  --module "${module}" --seed 20261218 --json "${work}/validate.json")
message(STATUS "the installed validator on ${PLUGIN}:\n${output}")
file(READ "${work}/validate.json" report)
string(REGEX MATCH "\"baseline\": \"([^\"]*)\"," reported "${report}")
set(reported "${CMAKE_MATCH_1}")
# Under Wine the path comes back as Windows names it: Z: is the root, back slashes doubled by
# JSON's escaping.
if(WINDOWS)
  string(REGEX REPLACE "^[Zz]:" "" reported "${reported}")
  string(REPLACE "\\\\" "/" reported "${reported}")
endif()
if(NOT reported STREQUAL baseline)
  fail("the installed validator did not judge against the installed baseline ${baseline}:\n${report}")
endif()
# Without --module it takes the Velorim module installed beside it.
file(WRITE "${work}/velorim.session" "load\nexpect log Velorim fully initialized!\nunload\n")
kit_run("the installed hostsim with its own module" ${emulator} "${hostsim}" run --quiet
  --data "${work}/velorim-data" "${work}/velorim.session")

kit_end()
