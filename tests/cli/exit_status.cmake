# Runs the built hostsim on a script and checks its exit status and what it printed, in a folder
# made for the run:
# cmake -DHOSTSIM=... -DSTATUS=... -DSCRIPT=<text, \n for line breaks> -DPATTERN=<text>
#       [-DEMULATOR=<program and its arguments, separated by |>]
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/TestRunDirectory.cmake")
velorim_make_run_directory(folder exit-status)
string(REPLACE "\\n" "\n" text "${SCRIPT}")
file(WRITE "${folder}/test.session" "${text}")
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(
  COMMAND ${emulator} "${HOSTSIM}" run --data "${folder}/data" "${folder}/test.session"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status STREQUAL STATUS)
  velorim_fail_in_run_directory("${folder}"
    "hostsim exited with ${status}, expected ${STATUS}\nstdout:\n${out}\nstderr:\n${err}")
endif()
string(FIND "${out}${err}" "${PATTERN}" found)
if(found EQUAL -1)
  velorim_fail_in_run_directory("${folder}"
    "hostsim did not print \"${PATTERN}\"\nstdout:\n${out}\nstderr:\n${err}")
endif()
velorim_end_run_directory("${folder}")
