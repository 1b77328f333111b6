# Plays a script on a module with the built hostsim, by run and again at a piped console, then
# runs one validator check on it, each a process of its own in a folder made for the run, and
# checks what each said and its status:
# cmake -DHOSTSIM=... -DMODULE=... -DSCRIPT=<text, \n for line breaks> -DSTATUS=<run's status>
#       -DPATTERN=<text the run prints on standard error>
#       [-DCHECK=<check name> -DCHECK_ARGUMENTS=<words, | between them>
#        -DCHECK_STATUS=<the validator's status> -DCHECK_PATTERN=<text the validator prints>]
#       [-DEMULATOR=<program and its arguments, | between them>]
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/TestRunDirectory.cmake")
velorim_make_run_directory(folder breach-run)
string(REPLACE "\\n" "\n" text "${SCRIPT}")
file(WRITE "${folder}/test.session" "${text}")
string(REPLACE "|" ";" emulator "${EMULATOR}")

# play_session(HOW INPUT WORD...): hostsim started with WORD... (standard input from INPUT, or
# none), held to the status and the text on standard error that the test expects; HOW names it.
function(play_session how input)
  set(standard_input "")
  if(NOT input STREQUAL "")
    set(standard_input INPUT_FILE "${input}")
  endif()
  execute_process(COMMAND ${emulator} "${HOSTSIM}" ${ARGN} ${standard_input}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status STREQUAL STATUS)
    velorim_fail_in_run_directory("${folder}"
      "hostsim ${how} exited with ${status}, expected ${STATUS}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  string(FIND "${err}" "${PATTERN}" found)
  if(found EQUAL -1)
    velorim_fail_in_run_directory("${folder}"
      "hostsim ${how} did not say \"${PATTERN}\" on standard error\nstdout:\n${out}\nstderr:\n${err}")
  endif()
endfunction()

play_session(run "" run --quiet --module "${MODULE}" --data "${folder}/data"
  --trace "${folder}/trace.txt" "${folder}/test.session")
# The same lines at the console, piped in as a person may pipe them: it judges its session as run
# does, with the same status and summary.
play_session(console "${folder}/test.session" console --quiet --module "${MODULE}"
  --data "${folder}/console")

if(DEFINED CHECK AND NOT CHECK STREQUAL "")
  string(REPLACE "|" ";" check_arguments "${CHECK_ARGUMENTS}")
  execute_process(
    COMMAND ${emulator} "${HOSTSIM}" validate --module "${MODULE}" --only "^${CHECK}$"
            --seed 20261219 ${check_arguments}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status STREQUAL CHECK_STATUS)
    velorim_fail_in_run_directory("${folder}"
      "hostsim validate exited with ${status}, expected ${CHECK_STATUS}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  string(FIND "${out}" "${CHECK_PATTERN}" found)
  if(found EQUAL -1)
    velorim_fail_in_run_directory("${folder}"
      "hostsim validate did not say \"${CHECK_PATTERN}\"\nstdout:\n${out}\nstderr:\n${err}")
  endif()
endif()
velorim_end_run_directory("${folder}")
