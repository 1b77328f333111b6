# Warnings as errors for every target of ours: strict_warnings(<target>).
function(strict_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /WX /permissive-)
  else()
    target_compile_options(${target} PRIVATE
      -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Wold-style-cast
      -Wcast-align -Wnull-dereference -Wdouble-promotion -Wformat=2 -Werror)
  endif()
endfunction()
