# `cmake --install`: hostsim with the Velorim module beside it (where it looks first), the host
# library, the host interface's headers, the plug-in base class's source, and a package that
# gives a plug-in of its own the imported target hostsim::host, which brings all three:
#   find_package(hostsim REQUIRED)
#   target_link_libraries(MyPlugin PRIVATE hostsim::host)
include(CMakePackageConfigHelpers)

set(VELORIM_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/hostsim")

# Installed programs find the host library from where they are, wherever the prefix is.
if(NOT WIN32)
  file(RELATIVE_PATH bin_to_lib "/${CMAKE_INSTALL_BINDIR}" "/${CMAKE_INSTALL_LIBDIR}")
  set_target_properties(hostsim Velorim hostsim_baseline PROPERTIES
    INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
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
  DESTINATION "${CMAKE_INSTALL_DATADIR}/hostsim/src")

install(EXPORT hostsimTargets NAMESPACE hostsim:: DESTINATION "${VELORIM_INSTALL_CMAKEDIR}")
configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/hostsimConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/hostsimConfig.cmake" INSTALL_DESTINATION "${VELORIM_INSTALL_CMAKEDIR}")
# The package is hostsim's, so it carries hostsim's version, not the plug-in's.
write_basic_package_version_file("${PROJECT_BINARY_DIR}/hostsimConfigVersion.cmake"
  VERSION "${HOSTSIM_VERSION}" COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/hostsimConfig.cmake"
  "${PROJECT_BINARY_DIR}/hostsimConfigVersion.cmake" DESTINATION "${VELORIM_INSTALL_CMAKEDIR}")
