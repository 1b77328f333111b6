# For the tests that are cmake -P scripts: a folder made for one run under TMPDIR (else /tmp), so
# that the suites of two checkouts or presets never share one. mktemp makes it atomically; a name
# drawn with string(RANDOM) would not do, as scripts that start in the same second draw the same.
#   velorim_make_run_directory(<variable> <stem>)  the new folder's path into <variable>
#   velorim_fail_in_run_directory(<folder> <text>)  fails the test, naming the kept folder
#   velorim_end_run_directory(<folder>)             removes it once the test has passed
function(velorim_make_run_directory variable stem)
  if(DEFINED ENV{TMPDIR} AND NOT "$ENV{TMPDIR}" STREQUAL "")
    set(base "$ENV{TMPDIR}")
  else()
    set(base "/tmp")
  endif()
  execute_process(COMMAND mktemp -d "${base}/velorim-${stem}-XXXXXXXX"
    RESULT_VARIABLE status OUTPUT_VARIABLE folder ERROR_VARIABLE error
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0 OR NOT IS_DIRECTORY "${folder}")
    message(FATAL_ERROR "no folder for the test under ${base}: ${status} ${error}")
  endif()
  set(${variable} "${folder}" PARENT_SCOPE)
endfunction()

function(velorim_fail_in_run_directory folder text)
  message(FATAL_ERROR "${text}\nthe test's folder is kept: ${folder}")
endfunction()

function(velorim_end_run_directory folder)
  file(REMOVE_RECURSE "${folder}")
endfunction()
