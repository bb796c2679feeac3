# A server source may include the host interfaces but not the host library's
# implementation: the first compiles, the second must not.
foreach(case "host/create.h;0" "platform/hostlib/model.h;1")
  list(GET case 0 header)
  list(GET case 1 must_fail)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/layer_probe.cpp "#include \"${header}\"\n")
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only -DTOLVIS_SERVER_LAYER -I${SOURCE_DIR}
                          ${CMAKE_CURRENT_BINARY_DIR}/layer_probe.cpp
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
  if(must_fail AND result EQUAL 0)
    message(FATAL_ERROR "a server file could include ${header}")
  elseif(NOT must_fail AND NOT result EQUAL 0)
    message(FATAL_ERROR "a server file could not include ${header}: ${errors}")
  endif()
endforeach()
