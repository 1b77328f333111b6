# Each layer includes only what lies below it:
#   host/     the host interface: its own headers and the standard library;
#   Velorim/  the plug-in: the host interface and its own folder;
#   hostsim/  the simulated host: anything but the plug-in;
#   hostsim/platform/  the platform layer: the standard library, the system and its own headers.
#   cmake -DSOURCE_DIR=<project> -P CheckLayers.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED SOURCE_DIR)
  message(FATAL_ERROR "CheckLayers.cmake needs -DSOURCE_DIR=...")
endif()

set(failures "")
# Checks every #include of the files of `layer`; `rule` names what the layer may see.
function(check_layer layer rule)
  file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${layer}/*.h"
    "${SOURCE_DIR}/${layer}/*.cpp" "${SOURCE_DIR}/${layer}/*.rc")
  foreach(file IN LISTS files)
    get_filename_component(folder "${SOURCE_DIR}/${file}" DIRECTORY)
    file(STRINGS "${SOURCE_DIR}/${file}" lines)
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
        continue()
      endif()
      set(quoted "${CMAKE_MATCH_1}")
      set(header "${CMAKE_MATCH_2}")
      set(allowed TRUE)
      if(header MATCHES "^(Velorim|hostsim|host|tests|bench|fuzz)/" OR header MATCHES "\\.\\./")
        # A project folder by name, or a way out of the including file's own folder.
        if(rule STREQUAL "plugin-free")
          if(header MATCHES "^Velorim/" OR header MATCHES "\\.\\./")
            set(allowed FALSE)
          endif()
        elseif(NOT (rule STREQUAL "system-only" AND header MATCHES "^hostsim/platform/"))
          set(allowed FALSE)
        endif()
      endif()
      if(allowed AND quoted STREQUAL "\"")
        if(rule STREQUAL "interface-only" AND NOT header MATCHES "^bakkesmod/")
          set(allowed FALSE)
        elseif(rule STREQUAL "interface-and-own-folder" AND NOT header MATCHES "^bakkesmod/"
               AND NOT EXISTS "${folder}/${header}")
          set(allowed FALSE)
        elseif(rule STREQUAL "system-only" AND NOT header MATCHES "^hostsim/platform/")
          set(allowed FALSE)
        endif()
      endif()
      if(rule STREQUAL "system-only" AND header MATCHES "^bakkesmod/")
        set(allowed FALSE)
      endif()
      if(NOT allowed)
        if(quoted STREQUAL "\"")
          set(shown "\"${header}\"")
        else()
          set(shown "<${header}>")
        endif()
        string(APPEND failures "${file}:${number}: includes ${shown}: ${layer}/ may see ${ARGV2}\n")
      endif()
    endforeach()
  endforeach()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

check_layer(host interface-only "only the host interface's own headers")
check_layer(Velorim interface-and-own-folder "only the host interface (bakkesmod/...) and its own folder")
check_layer(hostsim plugin-free "anything but the plug-in (Velorim/)")
check_layer(hostsim/platform system-only
  "only the standard library, the system's headers and its own (hostsim/platform/...)")

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "every layer includes only what lies below it")
