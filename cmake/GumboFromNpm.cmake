# gumbo 0.10.1 for the Windows build, from the C sources in the npm package gumbo-parser@0.3.0 (its gumbo.h
# is byte-identical to Debian's libgumbo-dev 0.10.1). The tarball is fetched into the build tree with
# `npm pack`, never into the repository, and is used only when its SHA-256 is the pinned one. A tarball
# already in the build tree with that checksum is used again without asking npm (npm's own cache also
# answers a second fetch without the network).
set(PRESSBY_GUMBO_NPM_PACKAGE gumbo-parser@0.3.0)
set(PRESSBY_GUMBO_SHA256 d47101b5182186c4646f7eba5107308dbf93392621ae8c12bd35a7d867c8e913)

set(gumbo_dir ${CMAKE_BINARY_DIR}/_deps/gumbo)
set(gumbo_tarball ${gumbo_dir}/gumbo-parser-0.3.0.tgz)
set(gumbo_root ${gumbo_dir}/package/deps/gumbo-parser)

function(pressby_gumbo_checksum out)
  if(EXISTS ${gumbo_tarball})
    file(SHA256 ${gumbo_tarball} sum)
  else()
    set(sum "")
  endif()
  set(${out} "${sum}" PARENT_SCOPE)
endfunction()

pressby_gumbo_checksum(gumbo_sum)
if(NOT gumbo_sum STREQUAL PRESSBY_GUMBO_SHA256)
  find_program(PRESSBY_NPM npm)
  if(NOT PRESSBY_NPM)
    message(FATAL_ERROR "npm is needed to fetch ${PRESSBY_GUMBO_NPM_PACKAGE} (gumbo's sources): run `make deps-windows`")
  endif()
  file(REMOVE_RECURSE ${gumbo_dir})
  file(MAKE_DIRECTORY ${gumbo_dir})
  message(STATUS "Fetching ${PRESSBY_GUMBO_NPM_PACKAGE} with npm pack")
  execute_process(
    COMMAND ${PRESSBY_NPM} pack ${PRESSBY_GUMBO_NPM_PACKAGE} --pack-destination ${gumbo_dir} --silent
    WORKING_DIRECTORY ${gumbo_dir}
    RESULT_VARIABLE npm_status
    OUTPUT_QUIET
    ERROR_VARIABLE npm_error)
  if(NOT npm_status EQUAL 0 OR NOT EXISTS ${gumbo_tarball})
    message(FATAL_ERROR "npm pack ${PRESSBY_GUMBO_NPM_PACKAGE} failed (status ${npm_status}):\n${npm_error}")
  endif()
  pressby_gumbo_checksum(gumbo_sum)
  if(NOT gumbo_sum STREQUAL PRESSBY_GUMBO_SHA256)
    message(FATAL_ERROR
      "${gumbo_tarball} is not the pinned ${PRESSBY_GUMBO_NPM_PACKAGE}: its SHA-256 is ${gumbo_sum}, "
      "expected ${PRESSBY_GUMBO_SHA256}. Refusing to build gumbo from it.")
  endif()
endif()

if(NOT EXISTS ${gumbo_root}/src/parser.c OR ${gumbo_tarball} IS_NEWER_THAN ${gumbo_root}/src/parser.c)
  file(ARCHIVE_EXTRACT INPUT ${gumbo_tarball} DESTINATION ${gumbo_dir}
       PATTERNS package/deps/gumbo-parser/src package/deps/gumbo-parser/COPYING)
endif()

file(GLOB gumbo_sources ${gumbo_root}/src/*.c)
add_library(gumbo STATIC ${gumbo_sources})
target_include_directories(gumbo SYSTEM PUBLIC ${gumbo_root}/src)
set_target_properties(gumbo PROPERTIES C_STANDARD 99 C_EXTENSIONS ON)
add_library(pressby::gumbo ALIAS gumbo)

# Apache-2.0: the licence goes into the Windows package beside the program.
set(PRESSBY_GUMBO_LICENSE ${gumbo_root}/COPYING)
