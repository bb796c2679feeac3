# Each layer's include root (build/layers/LAYER, made by the top CMakeLists)
# finds the layer's own headers and not the next layer's: a lower layer that
# includes a higher one does not build. One row per wall, bottom up:
# layer | a header of its own | a header of the layer above it.
set(walls
  "protocol|protocol/frame.h|host/value.h"
  "host|host/value.h|items/catalogue.h"
  "server|items/catalogue.h|platform/format/text.h"
  "platform|platform/format/text.h|sim/transmitter.h"
  "sim|sim/transmitter.h|tolvis/links/link_error.h"
  "links|tolvis/links/link_error.h|tolvis/codec/frame_layout.h"
  "codec|tolvis/codec/frame_layout.h|tolvis/values/value_error.h"
  "values|tolvis/values/value_error.h|tolvis/session/session_error.h"
  "session|tolvis/session/session_error.h|tolvis/config/compare.h"
  "config|tolvis/config/compare.h|tolvis/ui/workbench.h"
  "ui|tolvis/ui/workbench.h|tolvis/cli/text_table.h")
# Written beside the roots, where no folder of the sources lies: an include
# is looked for beside the including file first.
set(probe ${LAYERS_DIR}/probe/layer_wall_probe.cpp)
set(walls_checked 0)
foreach(wall IN LISTS walls)
  string(REPLACE "|" ";" wall "${wall}")
  list(GET wall 0 layer)
  list(GET wall 1 own)
  list(GET wall 2 above)
  set(root ${LAYERS_DIR}/${layer})
  if(NOT IS_DIRECTORY ${root})
    message(FATAL_ERROR "no include root for the layer ${layer}: ${root}")
  endif()
  foreach(header ${own} ${above})
    file(WRITE ${probe} "#include \"${header}\"\n")
    execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only -I${root} ${probe}
                    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
    if(header STREQUAL own AND NOT result EQUAL 0)
      message(FATAL_ERROR "the layer ${layer} cannot include its own ${header}: ${errors}")
    endif()
    if(header STREQUAL above)
      # Refused for the wall's sake: the header is not there, not broken.
      if(result EQUAL 0 OR NOT errors MATCHES "${header}: No such file")
        message(FATAL_ERROR "the layer ${layer} can include ${header} of the layer above it: ${errors}")
      endif()
      math(EXPR walls_checked "${walls_checked} + 1")
    endif()
  endforeach()
endforeach()
list(LENGTH walls expected)
if(NOT walls_checked EQUAL expected OR walls_checked EQUAL 0)
  message(FATAL_ERROR "checked ${walls_checked} walls of ${expected}")
endif()
message(STATUS "${walls_checked} layer walls hold")
