# How a GoogleTest program's tests reach ctest, on Linux and in the Windows cross build alike:
#   velorim_add_gtest(<target> [NO_PRETTY_VALUES] [PROPERTIES <property> <value>...])
# NO_PRETTY_VALUES names a parameterised test by its index rather than its value; PROPERTIES
# are set on every ctest test the program gives. Any other argument stops the configure, so that
# an option added at a call is never dropped without a word.
#
# A Linux build lists the program's tests when ctest runs it (gtest_discover_tests, PRE_TEST),
# one ctest test each. Under Wine each start of a program costs a Wine start, and its listing
# comes back with CRLF line ends that per-test discovery takes into the test names, so the
# Windows cross build registers the whole program as one ctest test under its own name, started
# with --gtest_brief=1; its output still names each failing test.
#
# A test program's sources are compiled joined into one translation unit (a unity build): each
# test source parses the same GoogleTest and host headers and instantiates the same templates,
# and joined they do that once. A file-local name must therefore be unique among the sources of
# its program. The lint presets turn the switch off, so that clang-tidy sees each source alone.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/TestPrecompiledHeaders.cmake)

option(VELORIM_TEST_UNITY_BUILD "Compile each GoogleTest program's sources as one translation unit"
  ON)
set(VELORIM_TEST_OPTIMIZATION "-O1" CACHE STRING
  "The optimisation flag of the GoogleTest programs' own sources in an optimised build")

# velorim_test_optimization(<target>): a test program's or a test fixture's optimisation in an
# optimised build. At -O1 a joined test program compiles in about 60% of the time -O3 takes; the
# module, the host and the validator under test are targets of their own, kept at the build's
# flags. -O1 still gives GCC's warnings that need its data-flow passes; a tree that has those from
# another (the sanitizers') takes -O0, which compiles the instrumented units in 40% of -O1's time.
# The same on every test program: they share one precompiled header.
function(velorim_test_optimization target)
  target_compile_options(${target} PRIVATE
    $<$<NOT:$<CONFIG:Debug>>:${VELORIM_TEST_OPTIMIZATION}>)
endfunction()

function(velorim_add_gtest target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_PRETTY_VALUES" "" "PROPERTIES")
  if(DEFINED arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "velorim_add_gtest(${target}): unsupported argument(s) "
      "\"${arg_UNPARSED_ARGUMENTS}\"; it takes NO_PRETTY_VALUES and PROPERTIES only")
  endif()
  if(DEFINED arg_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "velorim_add_gtest(${target}): PROPERTIES needs property names and values")
  endif()
  list(LENGTH arg_PROPERTIES count)
  math(EXPR odd "${count} % 2")
  if(odd)
    message(FATAL_ERROR "velorim_add_gtest(${target}): PROPERTIES \"${arg_PROPERTIES}\" is not "
      "a list of property and value pairs")
  endif()

  velorim_use_test_precompiled_headers(${target})
  velorim_test_optimization(${target})
  if(VELORIM_TEST_UNITY_BUILD)
    # One unit per program (batch size 0): the fewest compile seconds, and in a two-job build of
    # the ci tree both jobs stayed busy to the end, the largest unit (the CLI suite's, 40 s)
    # compiled beside the rest rather than after it.
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
    # The joined unit would not carry a source's OBJECT_DEPENDS: such a source stays on its own,
    # so that a change to what it depends on still rebuilds it.
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
      get_source_file_property(depends "${source}" OBJECT_DEPENDS)
      if(depends)
        set_source_files_properties("${source}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()

  if(WIN32 AND CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target} --gtest_brief=1
      WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
    if(arg_PROPERTIES)
      set_tests_properties(${target} PROPERTIES ${arg_PROPERTIES})
    endif()
    return()
  endif()
  set(options DISCOVERY_MODE PRE_TEST)
  if(arg_NO_PRETTY_VALUES)
    list(APPEND options NO_PRETTY_VALUES)
  endif()
  if(arg_PROPERTIES)
    list(APPEND options PROPERTIES ${arg_PROPERTIES})
  endif()
  gtest_discover_tests(${target} ${options})
endfunction()
