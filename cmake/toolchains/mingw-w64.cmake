# What both Windows cross-builds share; the toolchain file of each
# architecture sets TOLVIS_MINGW_PREFIX and CMAKE_SYSTEM_PROCESSOR, then
# includes this. mingw-w64's posix thread model, whose libstdc++ has
# std::thread and std::mutex.
set(CMAKE_SYSTEM_NAME Windows)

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

# The programs and tests run here under Wine, where there is one for them.
find_program(TOLVIS_WINE NAMES ${TOLVIS_WINE_NAMES} PATHS /usr/lib/wine)
if(TOLVIS_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TOLVIS_WINE})
endif()
