# Cross-build for 64-bit Windows from Debian with mingw-w64 (the posix thread
# model). The same sources as the 32-bit build; its programs and tests run
# under 64-bit Wine, which runs on machines whose kernel cannot run 32-bit
# programs (and so no 32-bit Wine).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(TOLVIS_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOLVIS_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOLVIS_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TOLVIS_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TOLVIS_MINGW_PREFIX})

# Programs (widl, wine) from the build machine; libraries and headers only
# from the target's root. Header-only libraries of the build machine are
# brought in one by one (cmake/windows.cmake), never all of /usr/include.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TOLVIS_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(TOLVIS_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TOLVIS_WINE})
endif()
