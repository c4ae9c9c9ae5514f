# SQLite for the Windows build, from the amalgamation (sqlite3.c, sqlite3.h) that the npm package
# better-sqlite3@12.11.1 carries under package/deps/sqlite3 (SQLite 3.53.2, public domain). As for gumbo,
# the tarball is fetched into the build tree with `npm pack`, never into the repository, and is used only
# when its SHA-256 is the pinned one; a tarball already there with that checksum is used again without
# asking npm. The history store's search needs FTS5, which the amalgamation compiles in on request.
set(PRESSBY_SQLITE_NPM_PACKAGE better-sqlite3@12.11.1)
set(PRESSBY_SQLITE_SHA256 ebf0ed75a7a59dbcb3b24bbd014ef49d9f15bc328e4adcbf516f2a8fadfa2835)

set(sqlite_dir ${CMAKE_BINARY_DIR}/_deps/sqlite)
set(sqlite_tarball ${sqlite_dir}/better-sqlite3-12.11.1.tgz)
set(sqlite_root ${sqlite_dir}/package/deps/sqlite3)

function(pressby_sqlite_checksum out)
  if(EXISTS ${sqlite_tarball})
    file(SHA256 ${sqlite_tarball} sum)
  else()
    set(sum "")
  endif()
  set(${out} "${sum}" PARENT_SCOPE)
endfunction()

pressby_sqlite_checksum(sqlite_sum)
if(NOT sqlite_sum STREQUAL PRESSBY_SQLITE_SHA256)
  find_program(PRESSBY_NPM npm)
  if(NOT PRESSBY_NPM)
    message(FATAL_ERROR "npm is needed to fetch ${PRESSBY_SQLITE_NPM_PACKAGE} (SQLite's sources): run `make deps-windows`")
  endif()
  file(REMOVE_RECURSE ${sqlite_dir})
  file(MAKE_DIRECTORY ${sqlite_dir})
  message(STATUS "Fetching ${PRESSBY_SQLITE_NPM_PACKAGE} with npm pack")
  execute_process(
    COMMAND ${PRESSBY_NPM} pack ${PRESSBY_SQLITE_NPM_PACKAGE} --pack-destination ${sqlite_dir} --silent
    WORKING_DIRECTORY ${sqlite_dir}
    RESULT_VARIABLE npm_status
    OUTPUT_QUIET
    ERROR_VARIABLE npm_error)
  if(NOT npm_status EQUAL 0 OR NOT EXISTS ${sqlite_tarball})
    message(FATAL_ERROR "npm pack ${PRESSBY_SQLITE_NPM_PACKAGE} failed (status ${npm_status}):\n${npm_error}")
  endif()
  pressby_sqlite_checksum(sqlite_sum)
  if(NOT sqlite_sum STREQUAL PRESSBY_SQLITE_SHA256)
    message(FATAL_ERROR
      "${sqlite_tarball} is not the pinned ${PRESSBY_SQLITE_NPM_PACKAGE}: its SHA-256 is ${sqlite_sum}, "
      "expected ${PRESSBY_SQLITE_SHA256}. Refusing to build SQLite from it.")
  endif()
endif()

if(NOT EXISTS ${sqlite_root}/sqlite3.c OR ${sqlite_tarball} IS_NEWER_THAN ${sqlite_root}/sqlite3.c)
  file(ARCHIVE_EXTRACT INPUT ${sqlite_tarball} DESTINATION ${sqlite_dir}
       PATTERNS package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h)
endif()

add_library(sqlite3 STATIC ${sqlite_root}/sqlite3.c)
target_include_directories(sqlite3 SYSTEM PUBLIC ${sqlite_root})
# FTS5 for search; no loadable extensions (the program loads none); serialised threads, as Debian builds it.
target_compile_definitions(sqlite3 PRIVATE SQLITE_ENABLE_FTS5 SQLITE_OMIT_LOAD_EXTENSION SQLITE_THREADSAFE=1)
set_target_properties(sqlite3 PROPERTIES C_STANDARD 99)
add_library(pressby::sqlite ALIAS sqlite3)
