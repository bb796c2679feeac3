# Cross-build for 64-bit Windows from Debian with mingw-w64: the same
# sources as the 32-bit build. Its programs and tests run under 64-bit Wine,
# which also runs where the kernel cannot run 32-bit programs (and so no
# 32-bit Wine).
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(TOLVIS_MINGW_PREFIX x86_64-w64-mingw32)
set(TOLVIS_WINE_NAMES wine64 wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
