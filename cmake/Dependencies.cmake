# Every external dependency is found here, in one place. The rest of the build links these names only:
# pressby::gumbo, pressby::http (what net/fetch and its transport need), pressby::sqlite (the history store),
# pressby::expat (the newsletters' feeds), CLI11::CLI11, nlohmann_json::nlohmann_json, fmt::fmt,
# Threads::Threads, and for the tests GTest::gtest and GTest::gtest_main.
find_package(Threads REQUIRED)

if(WIN32)
  include(cmake/WindowsDependencies.cmake)
  return()
endif()

find_package(PkgConfig REQUIRED)
find_package(CURL REQUIRED)
find_package(CLI11 REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(fmt REQUIRED)
# Debian 12's SQLite 3.40 has FTS5 built in, which the history store's search needs.
find_package(SQLite3 REQUIRED)
add_library(pressby::sqlite ALIAS SQLite::SQLite3)
# The page-cost scan copies gumbo 0.10.1's tree-building rules (src/html/tag_tables.hpp): another gumbo
# needs those tables re-checked first, so no other version is accepted.
pkg_check_modules(gumbo REQUIRED IMPORTED_TARGET GLOBAL gumbo=0.10.1)
add_library(pressby::gumbo ALIAS PkgConfig::gumbo)
# expat reads the newsletters' feeds; 2.4 and later refuse entity amplification on their own.
find_package(EXPAT 2.4 REQUIRED)
add_library(pressby::expat ALIAS EXPAT::EXPAT)
# The transport (libcurl) and the gzip decoding of the HTTP policy (zlib).
find_package(ZLIB REQUIRED)
add_library(pressby::http INTERFACE IMPORTED)
target_link_libraries(pressby::http INTERFACE CURL::libcurl ZLIB::ZLIB)

if(PRESSBY_TESTS)
  # cpp-httplib, for the https test's TLS server only; its pkg-config flags change its class layouts, so
  # its user takes them from here.
  pkg_check_modules(httplib REQUIRED IMPORTED_TARGET cpp-httplib)
  find_package(GTest REQUIRED)
  # The program measures and folds text with its own generated table; the tests check that table
  # against utf8proc, which it was generated from.
  pkg_check_modules(utf8proc REQUIRED IMPORTED_TARGET libutf8proc)
endif()
if(PRESSBY_BENCH)
  find_package(benchmark REQUIRED)
endif()
