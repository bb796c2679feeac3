# The Windows server object's resources: the names, numbers and identifiers
# are read from the server's headers, where they are stated once, and put
# into the interface definitions (compiled by widl into the type library)
# and the resource script (compiled by windres). Sets
# tolvis_server_resource_script and tolvis_server_definitions.

# `inline constexpr std::string_view NAME = "VALUE";` and
# `inline constexpr std::uint16_t NAME = NUMBER;` of a header, as variables.
function(tolvis_read_constants header)
  file(STRINGS ${header} lines REGEX "^inline constexpr std::(string_view|uint16_t) [a-z_]+ = ")
  foreach(line IN LISTS lines)
    if(line MATCHES "^inline constexpr std::string_view ([a-z_]+) = \"([^\"]*)\";")
      set(${CMAKE_MATCH_1} "${CMAKE_MATCH_2}" PARENT_SCOPE)
    elseif(line MATCHES "^inline constexpr std::uint16_t ([a-z_]+) = ([0-9]+);")
      set(${CMAKE_MATCH_1} "${CMAKE_MATCH_2}" PARENT_SCOPE)
    endif()
  endforeach()
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
endfunction()

# `NAME =\n    (platform::runtime::)?Guid::parse("...")` of a header, as variables.
function(tolvis_read_guids header)
  file(READ ${header} text)
  string(REGEX MATCHALL "[A-Za-z_]+ =[ \n]*(platform::runtime::)?Guid::parse\\(\"[0-9A-Fa-f-]+\"\\)" found "${text}")
  foreach(entry IN LISTS found)
    string(REGEX MATCH "^([A-Za-z_]+) =[ \n]*(platform::runtime::)?Guid::parse\\(\"([0-9A-Fa-f-]+)\"\\)" _ "${entry}")
    set(${CMAKE_MATCH_1} "${CMAKE_MATCH_3}" PARENT_SCOPE)
  endforeach()
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
endfunction()

# The 16 bytes of an identifier as the resource script's raw data: the
# first field as one 32-bit number, the rest as 16-bit little-endian words.
function(tolvis_guid_words guid out)
  string(REPLACE "-" "" hex "${guid}")
  string(SUBSTRING "${hex}" 0 8 data1)
  string(SUBSTRING "${hex}" 8 4 data2)
  string(SUBSTRING "${hex}" 12 4 data3)
  set(words "0x${data1}L, 0x${data2}, 0x${data3}")
  foreach(at 16 20 24 28)
    string(SUBSTRING "${hex}" ${at} 2 low)
    math(EXPR high_at "${at} + 2")
    string(SUBSTRING "${hex}" ${high_at} 2 high)
    string(APPEND words ", 0x${high}${low}")
  endforeach()
  set(${out} "${words}" PARENT_SCOPE)
endfunction()

tolvis_read_constants(${PROJECT_SOURCE_DIR}/server/identity.h)
tolvis_read_constants(${PROJECT_SOURCE_DIR}/server/registration.h)
tolvis_read_constants(${PROJECT_SOURCE_DIR}/server/kernel_information.h)
tolvis_read_guids(${PROJECT_SOURCE_DIR}/server/registration.h)
tolvis_read_guids(${PROJECT_SOURCE_DIR}/platform/runtime/known_ids.h)
set(library_name ${internal_name})  # registration.h: library_name = identity::internal_name
foreach(required manufacturer_name device_name internal_name file_name version_text file_version_text
    version_major version_minor version_build version_revision library_major_version library_minor_version
    manufacturer_icon_group device_icon_group library_id CLSID_KernelInformation IID__KernelInformation
    CLSID_DDDataModel IID__DDDataModel IID_IKernelInformation IID_IDDDataModel)
  if("${${required}}" STREQUAL "")
    message(FATAL_ERROR "The server's headers state no ${required}")
  endif()
endforeach()
tolvis_guid_words(${IID__DDDataModel} IID__DDDataModel_words)
tolvis_guid_words(${IID__KernelInformation} IID__KernelInformation_words)

# The four entry points: on 32-bit Windows under their decorated names
# (name@bytes of arguments) too.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(stdcall_0 "@0")
  set(stdcall_12 "@12")
  set(tolvis_widl_architecture -m32)
else()
  set(stdcall_0 "")
  set(stdcall_12 "")
  set(tolvis_widl_architecture -m64)
endif()
# The type library. widl takes stdole2.tlb from Wine's libraries.
find_program(TOLVIS_WIDL NAMES ${TOLVIS_MINGW_PREFIX}-widl widl REQUIRED)
find_path(TOLVIS_STDOLE2_DIR stdole2.tlb
  PATHS /usr/lib/i386-linux-gnu/wine/i386-windows /usr/lib/x86_64-linux-gnu/wine/x86_64-windows
        /usr/lib/wine/i386-windows /usr/lib/wine/x86_64-windows
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(tolvis_windows_dir ${CMAKE_BINARY_DIR}/server-windows)
configure_file(${PROJECT_SOURCE_DIR}/server/windows/TOLVIS_R110e0101.idl.in
  ${tolvis_windows_dir}/TOLVIS_R110e0101.idl @ONLY)
set(tolvis_type_library ${tolvis_windows_dir}/TOLVIS_R110e0101.tlb)
add_custom_command(OUTPUT ${tolvis_type_library}
  COMMAND ${TOLVIS_WIDL} ${tolvis_widl_architecture} -t -I ${PROJECT_SOURCE_DIR}/server/windows -L ${TOLVIS_STDOLE2_DIR}
          -o ${tolvis_type_library} ${tolvis_windows_dir}/TOLVIS_R110e0101.idl
  DEPENDS ${tolvis_windows_dir}/TOLVIS_R110e0101.idl ${PROJECT_SOURCE_DIR}/server/windows/automation.idl
  COMMENT "Compiling the type library")

set(tolvis_server_definitions ${tolvis_windows_dir}/TOLVIS_R110e0101.def)
configure_file(${PROJECT_SOURCE_DIR}/server/windows/TOLVIS_R110e0101.def.in ${tolvis_server_definitions} @ONLY)

set(tolvis_server_resource_script ${tolvis_windows_dir}/resources.rc)
configure_file(${PROJECT_SOURCE_DIR}/server/windows/resources.rc.in ${tolvis_server_resource_script} @ONLY)
set_source_files_properties(${tolvis_server_resource_script} PROPERTIES
  OBJECT_DEPENDS "${tolvis_type_library};${PROJECT_SOURCE_DIR}/server/icons/manufacturer.ico;${PROJECT_SOURCE_DIR}/server/icons/device.ico")
