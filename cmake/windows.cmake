# What the Windows cross-build needs besides its toolchain file: the
enable_language(RC)
# header-only libraries of the build machine, each brought in alone (never
# /usr/include as a whole, whose C library headers are not the target's),
# GoogleTest built from its sources for the target, and every program and
# library in one folder, where Windows looks for a program's libraries.
set(tolvis_host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${tolvis_host_headers})
foreach(entry nlohmann CLI asio asio.hpp)
  if(NOT EXISTS /usr/include/${entry})
    message(FATAL_ERROR "/usr/include/${entry} is missing: run scripts/install-deps windows")
  endif()
  file(CREATE_LINK /usr/include/${entry} ${tolvis_host_headers}/${entry} SYMBOLIC)
endforeach()

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${tolvis_host_headers})
add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${tolvis_host_headers})
set(ASIO_INCLUDE_DIR ${tolvis_host_headers} CACHE PATH "asio headers" FORCE)

# <windows.h> without its min and max macros, and without the rarely used
# parts.
add_compile_definitions(NOMINMAX WIN32_LEAN_AND_MEAN)
# The Windows builds are optimized, and g++ 12's flow analysis then warns
# falsely inside the standard library: overlapping copies in std::string's
# operator+ (GCC bug 105329), over-long reads in std::equal, copies past
# the end in std::vector::insert, and uninitialized strings in aggregates
# initialized with empty braces. The other builds (-O0, and the
# sanitizers, which check every access at run time) never run that
# analysis, so leaving these four out loses nothing that they check.
add_compile_options(-Wno-restrict -Wno-stringop-overread -Wno-array-bounds -Wno-maybe-uninitialized)

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The compiler's own libraries are shared, one copy for all our libraries, so
# that exceptions pass from one library to another; they go beside the programs.
set(tolvis_mingw_runtime_dlls)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(tolvis_libgcc libgcc_s_dw2-1.dll)  # exceptions unwound by DWARF tables
else()
  set(tolvis_libgcc libgcc_s_seh-1.dll)  # exceptions unwound by the system
endif()
foreach(dll libstdc++-6.dll ${tolvis_libgcc} libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll} OUTPUT_VARIABLE found
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${found}")
    find_file(found_${dll} ${dll} PATHS /usr/${TOLVIS_MINGW_PREFIX}/lib /usr/lib/gcc/${TOLVIS_MINGW_PREFIX}
      PATH_SUFFIXES 12-posix NO_DEFAULT_PATH REQUIRED)
    set(found ${found_${dll}})
  endif()
  file(COPY ${found} DESTINATION ${CMAKE_BINARY_DIR})
  list(APPEND tolvis_mingw_runtime_dlls ${found})
endforeach()

if(TOLVIS_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(library gtest gtest_main)
    if(NOT TARGET GTest::${library})
      add_library(GTest::${library} ALIAS ${library})
    endif()
  endforeach()
endif()
