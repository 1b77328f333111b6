# A module that links the parts hostsim::host is made of instead of hostsim::host itself: without
# the plug-in base class compiled in it would build, and the host would then refuse it at load
# for an undefined member of BakkesModPlugin. The installed package stops each such build with a
# message that names hostsim::host. GoalTally from the kit's examples is the module, its one link
# line changed.
# cmake -DBUILD_DIR=... -DGENERATOR=... [-DCXX=... | -DWINDOWS=ON] -DDATADIR=... ...
#       -P wrong_link_test.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/InstallKit.cmake")
kit_install(install-wrong-link)

set(example "${kit_share}/examples/GoalTally")
file(READ "${example}/CMakeLists.txt" list_file)
set(right_link "target_link_libraries(GoalTally PRIVATE hostsim::host)")
string(FIND "${list_file}" "${right_link}" found)
if(found EQUAL -1)
  fail("the kit's GoalTally has no line `${right_link}` to change:\n${list_file}")
endif()

set(index 0)
foreach(parts
    "hostsim::host_api hostsim::pluginsdk"
    "hostsim::pluginsdk"
    "hostsim::plugin_base hostsim::pluginsdk")
  set(source "${work}/source-${index}")
  file(COPY "${example}/" DESTINATION "${source}")
  string(REPLACE "${right_link}" "target_link_libraries(GoalTally PRIVATE ${parts})" changed
    "${list_file}")
  file(WRITE "${source}/CMakeLists.txt" "${changed}")
  kit_configure_plugin("${source}" "${work}/build-${index}")
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${work}/build-${index}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(status EQUAL 0)
    fail("GoalTally linking ${parts} instead of hostsim::host built:\n${out}\n${err}")
  endif()
  if(NOT "${out}${err}" MATCHES "#error \"?link hostsim::host: ")
    fail("GoalTally linking ${parts} failed to build, but without naming hostsim::host:\n${out}\n${err}")
  endif()
  string(REGEX MATCH "[^\n]*link hostsim::host: [^\n]*" refusal "${out}${err}")
  message(STATUS "linking ${parts}:\n${refusal}")
  math(EXPR index "${index} + 1")
endforeach()

kit_end()
