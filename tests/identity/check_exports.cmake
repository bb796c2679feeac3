# Fails unless the server object's dynamic symbol table defines exactly the
# four entry points. Run as: cmake -DNM=nm -DSERVER_OBJECT=file -P check_exports.cmake
execute_process(COMMAND ${NM} -D --defined-only ${SERVER_OBJECT}
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${SERVER_OBJECT}: ${errors}")
endif()

# Each line: address, kind, name; the name is the last field.
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(names "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.*[ \t]" "" name "${line}")
  list(APPEND names "${name}")
endforeach()
list(SORT names)

set(expected DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer)
if(NOT names STREQUAL expected)
  set(extra ${names})
  list(REMOVE_ITEM extra ${expected})
  set(missing ${expected})
  list(REMOVE_ITEM missing ${names})
  list(LENGTH extra extra_count)
  list(SUBLIST extra 0 10 some_extra)
  message(FATAL_ERROR "${SERVER_OBJECT} must export exactly ${expected}\n"
    "  missing: ${missing}\n  ${extra_count} more, among them: ${some_extra}")
endif()
message(STATUS "${SERVER_OBJECT} exports exactly: ${names}")
