# Every external dependency is found here, in one place.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(CURL REQUIRED)
find_package(CLI11 REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(fmt REQUIRED)
# The page-cost scan copies gumbo 0.10.1's tree-building rules (src/html/tag_tables.hpp): another gumbo
# needs those tables re-checked first, so no other version is accepted.
pkg_check_modules(gumbo REQUIRED IMPORTED_TARGET gumbo=0.10.1)
pkg_check_modules(utf8proc REQUIRED IMPORTED_TARGET libutf8proc)
find_package(ZLIB REQUIRED)

if(PRESSBY_TESTS OR PRESSBY_BENCH)
  # cpp-httplib's pkg-config flags change its class layouts: every user takes them from here.
  pkg_check_modules(httplib REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
if(PRESSBY_TESTS)
  find_package(GTest REQUIRED)
endif()
if(PRESSBY_BENCH)
  find_package(benchmark REQUIRED)
endif()
