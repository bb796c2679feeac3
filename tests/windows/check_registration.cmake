# regsvr32 registers the server object in the Windows registry and removes
# exactly that again. Runs under Wine:
#   cmake -DWINE=... -DSERVER_OBJECT=... -P check_registration.cmake
string(REPLACE "/" "\\" windows_path "Z:${SERVER_OBJECT}")
set(classes
  "CLSID\\{F9E1D8F4-4516-49EC-B0B4-DB0B5E08C280}\\InprocServer32"
  "CLSID\\{30E274B4-B4A1-44C9-B1DD-65E41C6FB507}\\InprocServer32"
  "TOLVIS_R110e0101.KernelInformation\\CLSID"
  "TOLVIS_R110e0101.DDDataModel\\CLSID"
  "TypeLib\\{51777B89-9B88-4C57-A19C-A2B4B8104F90}\\1.0\\409\\win32")

function(query key out)
  execute_process(COMMAND ${WINE} reg query "HKEY_CLASSES_ROOT\\${key}" OUTPUT_VARIABLE text ERROR_VARIABLE text
    RESULT_VARIABLE failed)
  if(failed)
    set(${out} "" PARENT_SCOPE)
  else()
    set(${out} "${text}" PARENT_SCOPE)
  endif()
endfunction()

execute_process(COMMAND ${WINE} regsvr32 /s ${windows_path} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "regsvr32 ${windows_path} failed (${failed})")
endif()
foreach(key IN LISTS classes)
  query("${key}" text)
  if(text STREQUAL "")
    message(FATAL_ERROR "after regsvr32 the registry lacks ${key}")
  endif()
endforeach()
list(GET classes 0 first)
query("${first}" text)
string(TOUPPER "${text}" upper)
if(NOT upper MATCHES "APARTMENT" OR NOT upper MATCHES "TOLVIS_R110E0101.DLL")
  message(FATAL_ERROR "InprocServer32 does not name the server object in the apartment model:\n${text}")
endif()

execute_process(COMMAND ${WINE} regsvr32 /u /s ${windows_path} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "regsvr32 /u ${windows_path} failed (${failed})")
endif()
foreach(key IN LISTS classes)
  query("${key}" text)
  if(NOT text STREQUAL "")
    message(FATAL_ERROR "after regsvr32 /u the registry still holds ${key}")
  endif()
endforeach()
message(STATUS "registered and unregistered: ${classes}")
