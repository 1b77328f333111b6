# Plays session scripts through the built hostsim, each as its own run, in order, on one data
# folder made for this test (so a later session reads back what an earlier one saved):
# cmake -DHOSTSIM=... -DSESSIONS=<file>|<file>... [-DEMULATOR=<program and arguments, "|" apart>]
#       [-DMODULE=<the plug-in module, else the one built beside hostsim>]
#       [-DSTATUS=<exit status of the last run, 0 by default>]
#       [-DPATTERN=<regular expression its output matches>]
#       -P RunSessions.cmake
# Every run before the last must exit 0.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/TestRunDirectory.cmake")
if(NOT DEFINED STATUS)
  set(STATUS 0)
endif()
string(REPLACE "|" ";" emulator "${EMULATOR}")
string(REPLACE "|" ";" sessions "${SESSIONS}")
set(module)
if(DEFINED MODULE AND NOT MODULE STREQUAL "")
  set(module --module "${MODULE}")
endif()
list(LENGTH sessions count)
math(EXPR last "${count} - 1")

velorim_make_run_directory(folder sessions)
set(index 0)
foreach(session IN LISTS sessions)
  execute_process(COMMAND ${emulator} "${HOSTSIM}" run --quiet ${module} --data "${folder}/data"
    "${session}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(expected 0)
  if(index EQUAL last)
    set(expected "${STATUS}")
  endif()
  if(NOT status STREQUAL expected)
    velorim_fail_in_run_directory("${folder}"
      "hostsim run ${session} exited with ${status}, expected ${expected}\n${out}\n${err}")
  endif()
  math(EXPR index "${index} + 1")
endforeach()
if(DEFINED PATTERN AND NOT PATTERN STREQUAL "")
  if(NOT "${out}${err}" MATCHES "${PATTERN}")
    velorim_fail_in_run_directory("${folder}"
      "the last run printed nothing matching \"${PATTERN}\"\n${out}\n${err}")
  endif()
endif()
velorim_end_run_directory("${folder}")
