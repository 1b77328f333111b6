# Each layer includes only what lies below it:
#   host/              the host interface: its own headers and the standard library;
#   Velorim/           the plug-in (its validate/ aside): the host interface and its own folder;
#   Velorim/validate/  the plug-in's host-side parts, a driver: the host interface, the simulated
#                      host's public headers (its driver API, the validator's face for profiles,
#                      the renderer) and its own folder, never the plug-in's sources;
#   hostsim/           the simulated host: anything but the plug-in;
#   hostsim/platform/  the platform layer: the standard library, the system and its own headers.
#   cmake -DSOURCE_DIR=<project> -P CheckLayers.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED SOURCE_DIR)
  message(FATAL_ERROR "CheckLayers.cmake needs -DSOURCE_DIR=...")
endif()

# The simulated host's public headers, as a driver's include path holds them: include/ of the
# library and of each of its parts. Their src/ folders are theirs alone.
file(GLOB driver_include_folders LIST_DIRECTORIES true "${SOURCE_DIR}/hostsim/include"
  "${SOURCE_DIR}/hostsim/*/include")

# Whether `header`, named as an include names it, is one of the simulated host's public headers.
function(is_public_hostsim_header header result)
  set(found FALSE)
  if(header MATCHES "^hostsim/")
    foreach(folder IN LISTS driver_include_folders)
      if(EXISTS "${folder}/${header}")
        set(found TRUE)
      endif()
    endforeach()
  endif()
  set(${result} ${found} PARENT_SCOPE)
endfunction()

set(failures "")
# Checks every #include of the files of `layer`, leaving out its subfolder `EXCLUDE` (a layer of
# its own); `RULE` names what the layer may see and `SAYS` how a failure says it.
function(check_layer layer)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "RULE;SAYS;EXCLUDE" "")
  set(rule "${arg_RULE}")
  file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${layer}/*.h"
    "${SOURCE_DIR}/${layer}/*.cpp" "${SOURCE_DIR}/${layer}/*.rc")
  if(arg_EXCLUDE)
    list(FILTER files EXCLUDE REGEX "^${layer}/${arg_EXCLUDE}/")
  endif()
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
        elseif(rule STREQUAL "driver")
          is_public_hostsim_header("${header}" public)
          if(NOT public)
            set(allowed FALSE)
          endif()
        elseif(NOT (rule STREQUAL "system-only" AND header MATCHES "^hostsim/platform/"))
          set(allowed FALSE)
        endif()
      endif()
      if(allowed AND quoted STREQUAL "\"")
        if(rule STREQUAL "interface-only" AND NOT header MATCHES "^bakkesmod/")
          set(allowed FALSE)
        elseif(rule STREQUAL "interface-and-own-folder" AND NOT header MATCHES "^bakkesmod/")
          # Its own folder, but not the subfolder that is a layer of its own.
          if(NOT EXISTS "${folder}/${header}")
            set(allowed FALSE)
          elseif(arg_EXCLUDE AND header MATCHES "^${arg_EXCLUDE}/")
            set(allowed FALSE)
          endif()
        elseif(rule STREQUAL "driver" AND NOT header MATCHES "^(bakkesmod|hostsim)/"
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
        string(APPEND failures "${file}:${number}: includes ${shown}: ${layer}/ may see ${arg_SAYS}\n")
      endif()
    endforeach()
  endforeach()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

check_layer(host RULE interface-only SAYS "only the host interface's own headers")
check_layer(Velorim RULE interface-and-own-folder EXCLUDE validate
  SAYS "only the host interface (bakkesmod/...) and its own folder, not validate/")
check_layer(Velorim/validate RULE driver
  SAYS "the host interface, the simulated host's public headers (hostsim/...) and its own folder, not the plug-in's sources")
check_layer(hostsim RULE plugin-free SAYS "anything but the plug-in (Velorim/)")
check_layer(hostsim/platform RULE system-only
  SAYS "only the standard library, the system's headers and its own (hostsim/platform/...)")

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "every layer includes only what lies below it")
