# Runs the built hostsim on a script and checks its exit status and what it printed:
# cmake -DHOSTSIM=... -DSTATUS=... -DSCRIPT=<text, \n for line breaks> -DPATTERN=<text> -DDATA=...
#       [-DEMULATOR=<program and its arguments, separated by |>]
file(REMOVE_RECURSE "${DATA}")
file(MAKE_DIRECTORY "${DATA}")
string(REPLACE "\\n" "\n" text "${SCRIPT}")
file(WRITE "${DATA}/test.session" "${text}")
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(
  COMMAND ${emulator} "${HOSTSIM}" run --data "${DATA}/data" "${DATA}/test.session"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status STREQUAL STATUS)
  message(FATAL_ERROR "hostsim exited with ${status}, expected ${STATUS}\nstdout:\n${out}\nstderr:\n${err}")
endif()
string(FIND "${out}${err}" "${PATTERN}" found)
if(found EQUAL -1)
  message(FATAL_ERROR "hostsim did not print \"${PATTERN}\"\nstdout:\n${out}\nstderr:\n${err}")
endif()
