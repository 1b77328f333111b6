# Starts two hostsim runs on one data folder at the same moment and checks that exactly one of
# them holds it and plays, while the other is refused with status 2 naming the folder:
# cmake -DHOSTSIM=... [-DEMULATOR=<program and its arguments, separated by |>]; it works in a folder
# made for its run under TMPDIR, removed once it has passed and kept when it fails.
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/TestRunDirectory.cmake")
velorim_make_run_directory(DATA lock-pair)
# Long enough that the second starts while the first still holds the folder, even under Wine.
file(WRITE "${DATA}/holds.session" "load\nidle 4\nunload\n")
string(REPLACE "|" ";" emulator "${EMULATOR}")
if(emulator)
  # Two Wine programs that start at one moment with no Wine server running each start one, and
  # under load one of them has been seen to wait forever on a server that gave way to the other.
  # A program run just before leaves its server up for the pair to share.
  execute_process(COMMAND ${emulator} "${HOSTSIM}" --version OUTPUT_QUIET ERROR_QUIET)
endif()
# Two commands of one call run at the same time.
execute_process(
  COMMAND ${emulator} "${HOSTSIM}" run --quiet --data "${DATA}/data" "${DATA}/holds.session"
  COMMAND ${emulator} "${HOSTSIM}" run --quiet --data "${DATA}/data" "${DATA}/holds.session"
  RESULTS_VARIABLE statuses OUTPUT_VARIABLE out ERROR_VARIABLE err)
list(SORT statuses)
if(NOT statuses STREQUAL "0;2")
  velorim_fail_in_run_directory("${DATA}"
    "expected one run to end with 0 and one with 2, got ${statuses}\n${out}\n${err}")
endif()
string(FIND "${err}" "is in use by another hostsim (process " found)
if(found EQUAL -1)
  velorim_fail_in_run_directory("${DATA}"
    "the refused run did not say why, or not who holds the folder:\n${err}")
endif()
velorim_end_run_directory("${DATA}")
