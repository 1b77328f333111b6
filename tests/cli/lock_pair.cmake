# Starts two hostsim runs on one data folder at the same moment and checks that exactly one of
# them holds it and plays, while the other is refused with status 2 naming the folder:
# cmake -DHOSTSIM=... [-DEMULATOR=<program and its arguments, separated by |>]; it works in a folder
# of its own under TMPDIR, removed at the end.
set(temporary "$ENV{TMPDIR}")
if(temporary STREQUAL "")
  set(temporary "/tmp")
endif()
string(RANDOM LENGTH 12 salt)
set(DATA "${temporary}/velorim-lock-pair-${salt}")
file(MAKE_DIRECTORY "${DATA}")
# Long enough that the second starts while the first still holds the folder, even under Wine.
file(WRITE "${DATA}/holds.session" "load\nidle 4\nunload\n")
string(REPLACE "|" ";" emulator "${EMULATOR}")
# Two commands of one call run at the same time.
execute_process(
  COMMAND ${emulator} "${HOSTSIM}" run --quiet --data "${DATA}/data" "${DATA}/holds.session"
  COMMAND ${emulator} "${HOSTSIM}" run --quiet --data "${DATA}/data" "${DATA}/holds.session"
  RESULTS_VARIABLE statuses OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE_RECURSE "${DATA}")
list(SORT statuses)
if(NOT statuses STREQUAL "0;2")
  message(FATAL_ERROR "expected one run to end with 0 and one with 2, got ${statuses}\n${out}\n${err}")
endif()
string(FIND "${err}" "is in use by another hostsim (process " found)
if(found EQUAL -1)
  message(FATAL_ERROR "the refused run did not say why, or not who holds the folder:\n${err}")
endif()
