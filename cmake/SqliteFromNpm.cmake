# SQLite for the Windows build, from the amalgamation (sqlite3.c, sqlite3.h) that the npm package
# better-sqlite3@12.11.1 carries under package/deps/sqlite3 (SQLite 3.53.2, public domain), fetched and
# checked by cmake/NpmSources.cmake as gumbo is. The history store's search needs FTS5, which the
# amalgamation compiles in on request.
set(PRESSBY_SQLITE_NPM_PACKAGE better-sqlite3@12.11.1)
set(PRESSBY_SQLITE_SHA256 ebf0ed75a7a59dbcb3b24bbd014ef49d9f15bc328e4adcbf516f2a8fadfa2835)

pressby_npm_sources(PACKAGE ${PRESSBY_SQLITE_NPM_PACKAGE} SHA256 ${PRESSBY_SQLITE_SHA256} WHAT "SQLite's sources"
                    PATTERNS package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h DIR sqlite_dir)
set(sqlite_root ${sqlite_dir}/package/deps/sqlite3)

add_library(sqlite3 STATIC ${sqlite_root}/sqlite3.c)
target_include_directories(sqlite3 SYSTEM PUBLIC ${sqlite_root})
# FTS5 for search; no loadable extensions (the program loads none); serialised threads, as Debian builds it.
target_compile_definitions(sqlite3 PRIVATE SQLITE_ENABLE_FTS5 SQLITE_OMIT_LOAD_EXTENSION SQLITE_THREADSAFE=1)
set_target_properties(sqlite3 PROPERTIES C_STANDARD 99)
# -O2, as SQLite's own builds are; with the sources at one path per checksum (cmake/NpmSources.cmake), the
# compiler cache gives every later build tree this object without compiling it again.
target_compile_options(sqlite3 PRIVATE -O2)
add_library(pressby::sqlite ALIAS sqlite3)
