# The Windows cross build's dependencies (included from cmake/Dependencies.cmake). Debian has no Windows
# build of gumbo, SQLite, expat or libcurl: gumbo and SQLite are compiled from the C sources their npm
# packages carry, expat from the upstream tarball of its Debian source package, and HTTP goes through
# WinHTTP, a Windows system library. CLI11, nlohmann-json and fmt are header-only and come from the build
# machine's Debian packages.
include(cmake/NpmSources.cmake)
include(cmake/GumboFromNpm.cmake)
include(cmake/SqliteFromNpm.cmake)
include(cmake/DebianSources.cmake)
include(cmake/ExpatFromDebian.cmake)

# WinHTTP itself, shlwapi for resolving a redirect's Location, and zlib (libz-mingw-w64-dev) to decode
# gzip bodies.
# zlib's static library by its file name, not the import library of zlib1.dll: the .exe must stand alone.
find_library(PRESSBY_ZLIB_STATIC NAMES libz.a REQUIRED)
find_path(PRESSBY_ZLIB_INCLUDE zlib.h REQUIRED)
add_library(pressby::http INTERFACE IMPORTED)
target_include_directories(pressby::http SYSTEM INTERFACE ${PRESSBY_ZLIB_INCLUDE})
target_link_libraries(pressby::http INTERFACE winhttp shlwapi ${PRESSBY_ZLIB_STATIC})

# Only the header-only libraries' folders are staged, so the cross compiler never sees the build
# machine's C library headers in /usr/include.
set(PRESSBY_STAGED_INCLUDE ${CMAKE_BINARY_DIR}/_deps/include)
file(MAKE_DIRECTORY ${PRESSBY_STAGED_INCLUDE})
foreach(header_dir CLI nlohmann fmt)
  if(NOT IS_DIRECTORY /usr/include/${header_dir})
    message(FATAL_ERROR "/usr/include/${header_dir} is missing: run `make deps` (CLI11, nlohmann-json and fmt headers)")
  endif()
  file(CREATE_LINK /usr/include/${header_dir} ${PRESSBY_STAGED_INCLUDE}/${header_dir} SYMBOLIC)
endforeach()

foreach(target CLI11::CLI11 nlohmann_json::nlohmann_json fmt::fmt)
  add_library(${target} INTERFACE IMPORTED)
  target_include_directories(${target} SYSTEM INTERFACE ${PRESSBY_STAGED_INCLUDE})
endforeach()
# fmt has no Windows library here; its header-only mode compiles it into each user.
target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY=1)

if(PRESSBY_TESTS)
  # GoogleTest from Debian's source package, built with the cross compiler.
  if(NOT EXISTS /usr/src/googletest/CMakeLists.txt)
    message(FATAL_ERROR "/usr/src/googletest is missing: run `make deps-windows` (Debian's googletest package)")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL SYSTEM)
  foreach(target gtest gtest_main)
    if(NOT TARGET GTest::${target})
      add_library(GTest::${target} ALIAS ${target})
    endif()
  endforeach()
endif()
