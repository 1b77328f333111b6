# Calls velorim_add_gtest with arguments it does not support, each in a cmake of its own (a
# refusal ends the configure), and checks that each stops with a message naming the fault. One
# call it supports must get past the check: in script mode it then stops at the first command
# that registers a test, which no refusal reaches.
#   cmake -DMODULE=<cmake/GoogleTestSuites.cmake> -P GTestRegistrationRefusals.cmake
if(DEFINED CALL)
  include("${MODULE}")
  string(REPLACE "|" ";" arguments "${CALL}")
  velorim_add_gtest(some_tests ${arguments})
  return()
endif()

# arguments ("|" between them) => what the message must say, its lines joined
set(cases
  "TEST_PREFIX|cli.=>unsupported argument[(]s[)] .TEST_PREFIX[;]cli[.]."
  "DISCOVERY_MODE|POST_BUILD=>unsupported argument[(]s[)] .DISCOVERY_MODE[;]POST_BUILD."
  "NO_PRETTY_TYPES=>unsupported argument[(]s[)] .NO_PRETTY_TYPES."
  "NO_PRETTY_VALUES|EXTRA_ARGS|-x=>unsupported argument[(]s[)] .EXTRA_ARGS[;]-x."
  "PROPERTIES=>PROPERTIES needs property names and values"
  "PROPERTIES|TIMEOUT=>PROPERTIES .TIMEOUT. is not a list of property and value pairs"
)
set(failures "")
foreach(case IN LISTS cases)
  string(FIND "${case}" "=>" arrow)
  string(SUBSTRING "${case}" 0 ${arrow} call)
  math(EXPR after "${arrow} + 2")
  string(SUBSTRING "${case}" ${after} -1 expected)
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DMODULE=${MODULE}" "-DCALL=${call}"
    -P "${CMAKE_CURRENT_LIST_FILE}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \n]+" " " err "${err}")
  if(status EQUAL 0 OR NOT err MATCHES "velorim_add_gtest\\(some_tests\\): ${expected}")
    string(APPEND failures "\n${call}: status ${status}, said:\n${err}")
  endif()
endforeach()

# A call it supports reaches the registration, past every refusal.
execute_process(COMMAND "${CMAKE_COMMAND}" "-DMODULE=${MODULE}"
  "-DCALL=NO_PRETTY_VALUES|PROPERTIES|TIMEOUT|120" -P "${CMAKE_CURRENT_LIST_FILE}"
  RESULT_VARIABLE status ERROR_VARIABLE err)
if(err MATCHES "velorim_add_gtest\\(some_tests\\)")
  string(APPEND failures "\na supported call was refused:\n${err}")
endif()

if(failures)
  message(FATAL_ERROR "velorim_add_gtest let through or misreported:${failures}")
endif()
