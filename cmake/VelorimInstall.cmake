# `cmake --install`: hostsim with the Velorim module beside it (where it looks first), the host
# library, the host interface's headers, the plug-in base class's source, and a package that
# gives a plug-in of its own the imported target hostsim::host, which brings all three:
#   find_package(hostsim REQUIRED)
#   target_link_libraries(MyPlugin PRIVATE hostsim::host)
# Beside them, what a plug-in's author needs and the tree alone had: the guide, GoalTally as the
# example, the names of the events hostsim raises and the MinGW toolchain for a Windows module.
include(CMakePackageConfigHelpers)

set(VELORIM_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/hostsim")
set(VELORIM_INSTALL_KITDIR "${CMAKE_INSTALL_DATADIR}/hostsim")

# Installed programs find the host library from where they are, wherever the prefix is, and what
# the configuration asks for besides (clang's sanitizer run-time, SanitizerRuntime.cmake).
if(NOT WIN32)
  file(RELATIVE_PATH bin_to_lib "/${CMAKE_INSTALL_BINDIR}" "/${CMAKE_INSTALL_LIBDIR}")
  set(program_rpath "$ORIGIN/${bin_to_lib}" ${CMAKE_INSTALL_RPATH})
  set_target_properties(hostsim Velorim hostsim_baseline PROPERTIES
    INSTALL_RPATH "${program_rpath}")
endif()

# The validator's baseline module goes with it: `hostsim validate --baseline` takes it there.
install(TARGETS hostsim Velorim hostsim_baseline
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
  LIBRARY DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(TARGETS hostsim_host host_api plugin_base pluginsdk EXPORT hostsimTargets
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}")
set_target_properties(host_api PROPERTIES EXPORT_NAME host_api)
install(DIRECTORY "${PROJECT_SOURCE_DIR}/host/bakkesmod" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}"
  FILES_MATCHING PATTERN "*.h")
# Where hostsim::plugin_base's installed interface expects it (host/CMakeLists.txt).
install(FILES "${PROJECT_SOURCE_DIR}/host/bakkesmod/plugin/bakkesmodplugin.cpp"
  DESTINATION "${VELORIM_INSTALL_KITDIR}/src")

# hostsim::host is the one target a module links. Its parts are exported too, as it needs them,
# but a module that links some of them in its place (hostsim::host_api and hostsim::pluginsdk,
# say) builds without the base class and only fails when the host loads it, on an undefined
# mangled member of BakkesModPlugin. Each part therefore hands its consumer a source that stops
# the build naming hostsim::host, unless hostsim::host is linked too, which defines the word the
# source tests. Only the installed package carries this: the tree's own targets link the parts
# on purpose (Velorim's objects hold the base class themselves).
set(kit_link_word HOSTSIM_KIT_LINKS_HOST)
set(kit_link_check "${PROJECT_BINARY_DIR}/kit/hostsim_link_check.cpp")
file(CONFIGURE OUTPUT "${kit_link_check}" CONTENT [=[
// Compiled into every module that links a part of the installed hostsim kit.
#ifndef @kit_link_word@
#error "link hostsim::host: a plug-in module links hostsim::host, not hostsim::host_api, hostsim::plugin_base or hostsim::pluginsdk on their own; without it the module lacks the plug-in base class and the host refuses to load it"
#endif
]=] @ONLY)
install(FILES "${kit_link_check}" DESTINATION "${VELORIM_INSTALL_KITDIR}/src")
foreach(part host_api plugin_base pluginsdk)
  target_sources(${part} INTERFACE
    "$<INSTALL_INTERFACE:${VELORIM_INSTALL_KITDIR}/src/hostsim_link_check.cpp>")
endforeach()
target_compile_definitions(hostsim_host INTERFACE "$<INSTALL_INTERFACE:${kit_link_word}>")

# For plug-in authors: the guide, GoalTally with its session, the events hostsim raises (the
# driver API's header of the game's vocabulary, header-only and needing only the host
# interface's headers) and the toolchain that cross-builds a Windows module with the Wine runner
# it names.
install(FILES "${PROJECT_SOURCE_DIR}/docs/kit/README.md" DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/hostsim")
install(DIRECTORY "${PROJECT_SOURCE_DIR}/examples/plugins/GoalTally"
  DESTINATION "${VELORIM_INSTALL_KITDIR}/examples")
install(FILES "${PROJECT_SOURCE_DIR}/examples/goaltally.session"
  DESTINATION "${VELORIM_INSTALL_KITDIR}/examples")
install(FILES "${PROJECT_SOURCE_DIR}/hostsim/include/hostsim/GameEvents.h"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/hostsim")
install(FILES "${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake"
  DESTINATION "${VELORIM_INSTALL_KITDIR}/cmake")
install(PROGRAMS "${PROJECT_SOURCE_DIR}/cmake/wine-run.sh"
  DESTINATION "${VELORIM_INSTALL_KITDIR}/cmake")

install(EXPORT hostsimTargets NAMESPACE hostsim:: DESTINATION "${VELORIM_INSTALL_CMAKEDIR}")
configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/hostsimConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/hostsimConfig.cmake" INSTALL_DESTINATION "${VELORIM_INSTALL_CMAKEDIR}")
# The package is hostsim's, so it carries hostsim's version, not the plug-in's.
write_basic_package_version_file("${PROJECT_BINARY_DIR}/hostsimConfigVersion.cmake"
  VERSION "${HOSTSIM_VERSION}" COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/hostsimConfig.cmake"
  "${PROJECT_BINARY_DIR}/hostsimConfigVersion.cmake" DESTINATION "${VELORIM_INSTALL_CMAKEDIR}")
