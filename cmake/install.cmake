# The package: the server object, the platform's shared libraries, the headers
# of the host interfaces and of the host library, the tolvis program, and a
# package configuration for find_package(tolvis CONFIG).
include(CMakePackageConfigHelpers)

set(TOLVIS_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tolvis)
set(TOLVIS_SERVER_DIR ${CMAKE_INSTALL_LIBDIR}/tolvis)
get_target_property(tolvis_server_prefix TOLVIS_R110e0101 PREFIX)
set(TOLVIS_SERVER_OBJECT_FILE
  ${TOLVIS_SERVER_DIR}/${tolvis_server_prefix}TOLVIS_R110e0101${CMAKE_SHARED_MODULE_SUFFIX})

# Installed, the program, the host libraries and the server object find the
# host libraries relative to their own place, wherever the package is put:
# bin/../lib, lib itself, lib/tolvis/.. (a host that loads the server object
# need not have loaded the host libraries first).
file(RELATIVE_PATH tolvis_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
file(RELATIVE_PATH tolvis_server_to_lib /${TOLVIS_SERVER_DIR} /${CMAKE_INSTALL_LIBDIR})
set_target_properties(tolvis PROPERTIES INSTALL_RPATH "$ORIGIN/${tolvis_bin_to_lib}")
set_target_properties(tolvis_hostlib tolvis_runtime PROPERTIES INSTALL_RPATH "$ORIGIN")
set_target_properties(TOLVIS_R110e0101 PROPERTIES INSTALL_RPATH "$ORIGIN/${tolvis_server_to_lib}")

# tolvis_format is static: its build-only warning settings go into the export
# set with it (they carry nothing outside this build), named as their alias.
set_target_properties(tolvis_warnings PROPERTIES EXPORT_NAME warnings)
install(TARGETS tolvis_hostlib tolvis_runtime tolvis_format tolvis_warnings EXPORT tolvisTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS TOLVIS_R110e0101 LIBRARY DESTINATION ${TOLVIS_SERVER_DIR})
install(TARGETS tolvis RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

foreach(dir host platform/hostlib platform/runtime platform/format)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${dir}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tolvis/${dir}
    FILES_MATCHING PATTERN "*.h" PATTERN "*.def")
endforeach()

install(EXPORT tolvisTargets NAMESPACE tolvis:: DESTINATION ${TOLVIS_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tolvisConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tolvisConfig.cmake INSTALL_DESTINATION ${TOLVIS_CMAKE_DIR} PATH_VARS TOLVIS_SERVER_OBJECT_FILE)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tolvisConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tolvisConfig.cmake ${PROJECT_BINARY_DIR}/tolvisConfigVersion.cmake
  DESTINATION ${TOLVIS_CMAKE_DIR})
