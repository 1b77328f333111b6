# The layer check on small trees of its own: a clean one passes, and each breach of a layer's
# rule, planted as one include line, fails naming the file, the line and what the layer may see.
#   cmake -DCHECK_LAYERS=<CheckLayers.cmake> -P layer_breaches.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/TestRunDirectory.cmake")
velorim_make_run_directory(work layer-breaches)

# The layers' folders, with one header each where an include may land.
set(clean_tree
  "host/bakkesmod/plugin/bakkesmodplugin.h"
  "hostsim/include/hostsim/Host.h"
  "hostsim/src/HostCore.h"
  "hostsim/render/include/hostsim/CairoCanvas.h"
  "hostsim/validate/include/hostsim/validator/Check.h"
  "hostsim/validate/src/HostChecks.h"
  "Velorim/Velorim.h"
  "Velorim/Velorim.cpp"
  "Velorim/validate/Profile.h"
  "Velorim/validate/Profile.cpp")

# Each case: a name, the file planted, the line it holds, and what the check must say (empty:
# it must pass).
set(cases
  "clean|||"
  "profile_sees_its_own_folder_the_driver_api_the_validator_and_the_renderer|Velorim/validate/Tool.cpp|#include \"Profile.h\"\n#include \"hostsim/Host.h\"\n#include \"hostsim/validator/Check.h\"\n#include <hostsim/CairoCanvas.h>\n#include \"bakkesmod/plugin/bakkesmodplugin.h\"|"
  "profile_names_the_plugin|Velorim/validate/Breach.cpp|#include \"Velorim/Velorim.h\"|Velorim/validate/Breach.cpp:1: includes \"Velorim/Velorim.h\": Velorim/validate/ may see"
  "profile_climbs_into_the_plugin|Velorim/validate/Breach.cpp|#include \"../Velorim.h\"|Velorim/validate/Breach.cpp:1: includes \"../Velorim.h\": Velorim/validate/ may see"
  "profile_reads_a_plugin_header_by_a_raw_include_path|Velorim/validate/Breach.cpp|#include \"Velorim.h\"|Velorim/validate/Breach.cpp:1: includes \"Velorim.h\": Velorim/validate/ may see"
  "profile_reads_the_validators_own_sources|Velorim/validate/Breach.cpp|#include \"HostChecks.h\"|Velorim/validate/Breach.cpp:1: includes \"HostChecks.h\": Velorim/validate/ may see"
  "profile_reads_the_host_library_internals|Velorim/validate/Breach.cpp|#include <hostsim/HostCore.h>|Velorim/validate/Breach.cpp:1: includes <hostsim/HostCore.h>: Velorim/validate/ may see"
  "profile_reads_the_tests|Velorim/validate/Breach.cpp|#include \"tests/support/TestDirectory.h\"|Velorim/validate/Breach.cpp:1: includes \"tests/support/TestDirectory.h\": Velorim/validate/ may see"
  "plugin_reads_its_host_side_parts|Velorim/Breach.cpp|#include \"validate/Profile.h\"|Velorim/Breach.cpp:1: includes \"validate/Profile.h\": Velorim/ may see"
  "plugin_reads_the_driver_api|Velorim/Breach.cpp|#include \"hostsim/Host.h\"|Velorim/Breach.cpp:1: includes \"hostsim/Host.h\": Velorim/ may see"
  "host_reads_the_profile|hostsim/src/Breach.cpp|#include \"Velorim/validate/Profile.h\"|hostsim/src/Breach.cpp:1: includes \"Velorim/validate/Profile.h\": hostsim/ may see")

set(problems "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(LENGTH fields count)
  while(count LESS 4)
    list(APPEND fields "")
    math(EXPR count "${count} + 1")
  endwhile()
  list(GET fields 0 name)
  list(GET fields 1 planted)
  list(GET fields 2 text)
  list(GET fields 3 says)
  set(tree "${work}/${name}")
  foreach(file IN LISTS clean_tree)
    file(WRITE "${tree}/${file}" "// ${file}\n")
  endforeach()
  if(planted)
    string(REPLACE "\\n" "\n" text "${text}")
    string(REPLACE "\\\"" "\"" text "${text}")
    file(WRITE "${tree}/${planted}" "${text}\n")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${tree}" -P "${CHECK_LAYERS}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  # CMake wraps an error's lines at spaces: compare with every run of blanks as one space.
  string(REGEX REPLACE "[ \t\r\n]+" " " said "${out}${err}")
  if(says STREQUAL "")
    if(NOT status EQUAL 0)
      string(APPEND problems "${name}: the check failed on a tree that keeps the rules:\n${said}\n")
    endif()
  else()
    string(FIND "${said}" "${says}" at)
    if(status EQUAL 0)
      string(APPEND problems "${name}: the check passed with ${planted} planted\n")
    elseif(at EQUAL -1)
      string(APPEND problems "${name}: the check failed without saying \"${says}\":\n${said}\n")
    endif()
  endif()
endforeach()

if(problems)
  velorim_fail_in_run_directory("${work}" "${problems}")
endif()
velorim_end_run_directory("${work}")
list(LENGTH cases count)
message(STATUS "the layer check held on ${count} trees")
