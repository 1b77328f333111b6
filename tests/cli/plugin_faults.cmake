# Runs the built hostsim on a module with a fault of its own and checks what the host made of
# it, in a folder made for the run:
# cmake -DHOSTSIM=... -DMODULE=... -DCASE=onload-throws|rearming|crashes-on-goal
#       [-DEMULATOR=<program|args>]
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/TestRunDirectory.cmake")
velorim_make_run_directory(folder plugin-faults)
string(REPLACE "|" ";" emulator "${EMULATOR}")
if(CASE STREQUAL "onload-throws")
  set(script "load\nunload\n")
elseif(CASE STREQUAL "crashes-on-goal")
  set(script "load\ngame on\ngoal\nunload\n")
elseif(CASE STREQUAL "rearming")
  set(script "load\nidle 0.35\ngoal\nunload\nload\nidle 0.25\n")
else()
  message(FATAL_ERROR "no case ${CASE}")
endif()
file(WRITE "${folder}/test.session" "${script}")
execute_process(
  COMMAND ${emulator} "${HOSTSIM}" run --module "${MODULE}" --data "${folder}/data" --quiet
          --trace "${folder}/trace" "${folder}/test.session"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
# A run that never came up writes no console.log; what it said is then all there is to show.
if(EXISTS "${folder}/data/console.log")
  file(READ "${folder}/data/console.log" log)
else()
  set(log "(no console.log)")
endif()
string(REPLACE "\r" "" err "${err}")
set(seen "status ${status}\nstdout:\n${out}\nstderr:\n${err}\nconsole.log:\n${log}")
# require(WHAT CONDITION...): fails the test saying WHAT unless CONDITION holds.
function(require what)
  if(NOT (${ARGN}))
    velorim_fail_in_run_directory("${folder}" "${what}\n${seen}")
  endif()
endfunction()
if(CASE STREQUAL "onload-throws")
  # The run stops at the failed load; neither it nor the end of the run unloads a plug-in that
  # never loaded.
  require("a failed onLoad is an error of the run" status EQUAL 2)
  string(FIND "${err}" "test.session:1: onLoad threw: the module's own failure in onLoad" named)
  require("the failed onLoad is named with its line" named GREATER -1)
  string(FIND "${log}" "onLoad about to throw" loaded)
  string(FIND "${log}" "onUnload reached" unloaded)
  require("the module's onLoad ran" loaded GREATER -1)
  require("onUnload was called after a failed onLoad" unloaded EQUAL -1)
elseif(CASE STREQUAL "crashes-on-goal")
  # Ends by the crash (139 from a shell, "Segmentation fault" here; AddressSanitizer's 1; the
  # exception's code on Windows, of which Wine passes on the low byte, 5), saying where it came,
  # and the trace holds every line up to it.
  if(EMULATOR STREQUAL "")
    set(crash_status "^(Segmentation fault|139|1)$")
  else()
    set(crash_status "^(5|3221225477|-1073741819)$")
  endif()
  require("the run ends by its crash" status MATCHES "${crash_status}")
  string(REGEX MATCH
         "hostsim: crashed by (signal 11 \\(SIGSEGV\\)|exception 0xC0000005) in [^\n]*test\\.session:3 goal, during the event \"Function TAGame\\.GameEvent_Soccar_TA\\.EventGoalScored\""
         said "${err}")
  require("the crash is named with its script line and event" said)
  file(READ "${folder}/trace" trace)
  string(REGEX MATCH "GameWrapper::HookEvent [^\n]*\n# [^\n]*test\\.session:2 game on\n# [^\n]*test\\.session:3 goal\n$" whole "${trace}")
  require("the trace holds every line up to the crash:\n${trace}" whole)
else()
  # Ticks of 0.1 s for ever: the run goes on past them and ends.
  require("a timer that re-arms itself is legal" status EQUAL 0)
  string(REGEX MATCH "goal after [1-9][0-9]* ticks" goal "${log}")
  require("the timer ran before the goal" goal)
  string(FIND "${log}" "onUnload reached" unloaded)
  require("the run ended by unloading" unloaded GREATER -1)
endif()
velorim_end_run_directory("${folder}")
