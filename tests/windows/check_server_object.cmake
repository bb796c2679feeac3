# The Windows server object as a PE reader sees it: exactly the four entry
# points exported, and the version block, string 1000, icons, type library
# and interface identifiers as resources. Runs on the build machine with
# the cross toolchain's objdump and windres.
#   cmake -DOBJDUMP=... -DWINDRES=... -DSERVER_OBJECT=... -DBITS=32|64 -P check_server_object.cmake
execute_process(COMMAND ${OBJDUMP} -p ${SERVER_OBJECT} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "objdump cannot read ${SERVER_OBJECT}")
endif()
if(BITS EQUAL 32 AND NOT headers MATCHES "file format pei-i386")
  message(FATAL_ERROR "${SERVER_OBJECT} is not a PE32 i386 file")
endif()
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n(([ \t]+\\[ *[0-9]+\\] [A-Za-z_@0-9]+\n)+)" _ "${headers}")
string(REGEX MATCHALL "\\] [A-Za-z_@0-9]+" exports "${CMAKE_MATCH_1}")
string(REPLACE "] " "" exports "${exports}")
set(expected DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer)
if(NOT exports STREQUAL expected)
  message(FATAL_ERROR "exports are [${exports}], expected exactly [${expected}]")
endif()

execute_process(COMMAND ${WINDRES} -i ${SERVER_OBJECT} -J coff -O rc OUTPUT_VARIABLE script RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "windres cannot read the resources of ${SERVER_OBJECT}")
endif()
foreach(line
    "FILEVERSION 1, 4, 188, 39"
    "PRODUCTVERSION 1, 4, 0, 188"
    "FILEOS 0x40004"
    "FILETYPE 0x2"
    "BLOCK \"040904B0\""
    "VALUE \"CompanyName\", \"Orvatek\""
    "VALUE \"ProductName\", \"Tensivo M / KRx 4x / V1.0 ... 1.2\""
    "VALUE \"FileVersion\", \"1.04.0188\""
    "VALUE \"ProductVersion\", \"1.4.188.39\""
    "VALUE \"InternalName\", \"TOLVIS_R110e0101\""
    "VALUE \"OriginalFilename\", \"TOLVIS_R110e0101.dll\""
    "VALUE \"OLESelfRegister\", \"\""
    "VALUE \"Translation\", 0x409, 1200"
    "1000, \"ORVATEK\""
    "1 \"TYPELIB\""
    "1 \"_IID_DDDATAMODEL\""
    "1 \"_IID_KERNELINFORMATION\""
    "100 14 /\\* RT_GROUP_ICON \\*/"
    "101 14 /\\* RT_GROUP_ICON \\*/")
  if(NOT script MATCHES "${line}")
    message(FATAL_ERROR "the resources lack: ${line}")
  endif()
endforeach()
# The interface identifiers: 20 bytes, the length 16 first.
if(NOT script MATCHES "1 \"_IID_DDDATAMODEL\"\nBEGIN\n  0x10L      , 0xe7dcbe83L, 0x4078a6d7L, 0xacc707bfL, 0x44ea0af7L\nEND")
  message(FATAL_ERROR "_IID_DDDATAMODEL is not the 20 bytes of the identifier of _DDDataModel")
endif()
message(STATUS "${SERVER_OBJECT}: four exports, version block, strings, icons, type library, identifiers")
