# Cross-build for 32-bit Windows from Debian with mingw-w64. Its programs
# run under 32-bit Wine, where the kernel runs 32-bit programs.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(TOLVIS_MINGW_PREFIX i686-w64-mingw32)
set(TOLVIS_WINE_NAMES wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
