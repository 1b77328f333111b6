# Starts the built hostsim on a data folder whose config.cfg has a line it cannot read, holding a
# right-to-left override and a byte-order mark in its name, and checks the report of that line
# shows both escaped byte by byte, so that the report reads in the order its bytes come:
# cmake -DHOSTSIM=... -DMODULE=... [-DEMULATOR=<program and its arguments, | between them>]
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/TestRunDirectory.cmake")
velorim_make_run_directory(folder bad-line-report)
string(REPLACE "|" ";" emulator "${EMULATOR}")
# U+202E and U+FEFF in UTF-8.
string(ASCII 226 128 174 override)
string(ASCII 239 187 191 mark)
file(MAKE_DIRECTORY "${folder}/data")
file(WRITE "${folder}/data/config.cfg" "shotclock_seconds \"12\"\nx${override}21${mark} 5\n")
file(WRITE "${folder}/test.session" "load\nexpect cvar shotclock_seconds 12\nunload\n")

execute_process(
  COMMAND ${emulator} "${HOSTSIM}" run --quiet --module "${MODULE}" --data "${folder}/data"
          "${folder}/test.session"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status STREQUAL "0")
  velorim_fail_in_run_directory("${folder}"
    "hostsim run exited with ${status}, expected 0\nstdout:\n${out}\nstderr:\n${err}")
endif()
set(report ":2: the value of x\\xe2\\x80\\xae21\\xef\\xbb\\xbf is not in double quotes; line kept as it is")
string(FIND "${err}" "${report}" found)
if(found EQUAL -1)
  velorim_fail_in_run_directory("${folder}"
    "hostsim run did not report \"${report}\" on standard error\nstderr:\n${err}")
endif()
foreach(raw IN ITEMS override mark)
  string(FIND "${err}${out}" "${${raw}}" found)
  if(NOT found EQUAL -1)
    velorim_fail_in_run_directory("${folder}"
      "hostsim run wrote the ${raw} as it is, not escaped\nstdout:\n${out}\nstderr:\n${err}")
  endif()
endforeach()
velorim_end_run_directory("${folder}")
