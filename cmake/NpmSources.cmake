# C sources that the Windows build takes from npm packages (Debian has no Windows build of them). A package's
# tarball is fetched with `npm pack`, never into the repository, and is used only when its SHA-256 is the
# pinned one. Its sources are extracted once per checksum into a folder outside the build tree
# (PRESSBY_DEPS_CACHE, by default $XDG_CACHE_HOME/pressby or ~/.cache/pressby) and used from there by every
# build tree: the same files at the same paths, compiled with the same flags, so that the compiler cache
# answers a fresh build tree's compilation of them instead of the compiler.
#
# pressby_npm_sources(PACKAGE name@version SHA256 sum WHAT "gumbo's sources" PATTERNS paths... DIR out_var)
# sets DIR to the folder the tarball's entries that match PATTERNS (as file(ARCHIVE_EXTRACT) takes them)
# are extracted in.
if(DEFINED ENV{XDG_CACHE_HOME} AND IS_ABSOLUTE "$ENV{XDG_CACHE_HOME}")
  set(pressby_default_deps_cache $ENV{XDG_CACHE_HOME}/pressby)
elseif(DEFINED ENV{HOME} AND IS_ABSOLUTE "$ENV{HOME}")
  set(pressby_default_deps_cache $ENV{HOME}/.cache/pressby)
else()
  set(pressby_default_deps_cache ${CMAKE_BINARY_DIR}/_deps)
endif()
set(PRESSBY_DEPS_CACHE ${pressby_default_deps_cache} CACHE PATH
    "Where the third-party sources of the Windows build are kept, one folder per pinned checksum")

function(pressby_npm_sources)
  cmake_parse_arguments(arg "" "PACKAGE;SHA256;WHAT;DIR" "PATTERNS" ${ARGN})
  string(REGEX REPLACE "@.*" "" name "${arg_PACKAGE}")
  string(REGEX REPLACE ".*@" "" version "${arg_PACKAGE}")
  set(dir ${PRESSBY_DEPS_CACHE}/npm/${name}-${version}-${arg_SHA256})
  set(${arg_DIR} ${dir} PARENT_SCOPE)
  # The mark is written last, so a folder without it (an extraction cut short) is never used.
  if(EXISTS ${dir}/.extracted)
    return()
  endif()

  find_program(PRESSBY_NPM npm)
  if(NOT PRESSBY_NPM)
    message(FATAL_ERROR "npm is needed to fetch ${arg_PACKAGE} (${arg_WHAT}): run `make deps-windows`")
  endif()
  # Fetched and extracted in a folder of this configure run's own, then renamed into place: two build
  # trees configured at once never see each other's half-written files.
  string(RANDOM LENGTH 8 token)
  set(work ${dir}.partial-${token})
  set(tarball ${work}/${name}-${version}.tgz)
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work})
  message(STATUS "Fetching ${arg_PACKAGE} with npm pack")
  execute_process(
    COMMAND ${PRESSBY_NPM} pack ${arg_PACKAGE} --pack-destination ${work} --silent
    WORKING_DIRECTORY ${work}
    RESULT_VARIABLE npm_status
    OUTPUT_QUIET
    ERROR_VARIABLE npm_error)
  if(NOT npm_status EQUAL 0 OR NOT EXISTS ${tarball})
    file(REMOVE_RECURSE ${work})
    message(FATAL_ERROR "npm pack ${arg_PACKAGE} failed (status ${npm_status}):\n${npm_error}")
  endif()
  file(SHA256 ${tarball} sum)
  if(NOT sum STREQUAL arg_SHA256)
    file(REMOVE_RECURSE ${work})
    message(FATAL_ERROR
      "${arg_PACKAGE} from npm is not the pinned one: its SHA-256 is ${sum}, expected ${arg_SHA256}. "
      "Refusing to build ${arg_WHAT} from it.")
  endif()
  file(ARCHIVE_EXTRACT INPUT ${tarball} DESTINATION ${work} PATTERNS ${arg_PATTERNS})
  file(REMOVE ${tarball})
  file(TOUCH ${work}/.extracted)
  # A folder already there (another configure run put the same sources first) is not empty: the rename fails.
  file(RENAME ${work} ${dir} RESULT renamed)
  if(NOT renamed EQUAL 0)
    file(REMOVE_RECURSE ${work})
    if(NOT EXISTS ${dir}/.extracted)
      message(FATAL_ERROR "cannot keep ${arg_WHAT} in ${dir}: ${renamed}")
    endif()
  endif()
endfunction()
