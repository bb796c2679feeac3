# The package: the server object, the platform's shared libraries, the headers
# of the host interfaces and of the host library, the tolvis program, and a
# package configuration for find_package(tolvis CONFIG).
include(CMakePackageConfigHelpers)

set(TOLVIS_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tolvis)

# tolvis_format is static: its build-only warning settings go into the export
# set with it (they carry nothing outside this build).
install(TARGETS tolvis_hostlib tolvis_runtime tolvis_format tolvis_warnings EXPORT tolvisTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS TOLVIS_R110e0101 LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/tolvis)
install(TARGETS tolvis RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

foreach(dir host platform/hostlib platform/runtime platform/format)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${dir}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tolvis/${dir}
    FILES_MATCHING PATTERN "*.h" PATTERN "*.def")
endforeach()

install(EXPORT tolvisTargets NAMESPACE tolvis:: DESTINATION ${TOLVIS_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tolvisConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tolvisConfig.cmake INSTALL_DESTINATION ${TOLVIS_CMAKE_DIR} PATH_VARS CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tolvisConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tolvisConfig.cmake ${PROJECT_BINARY_DIR}/tolvisConfigVersion.cmake
  DESTINATION ${TOLVIS_CMAKE_DIR})
