# C sources that the Windows build takes from npm packages (Debian has no Windows build of them). A package's
# tarball is fetched into the build tree with `npm pack`, never into the repository, and is used only when its
# SHA-256 is the pinned one; a tarball already in the build tree with that checksum is used again without
# asking npm (npm's own cache also answers a second fetch without the network).
#
# pressby_npm_sources(PACKAGE name@version SHA256 sum WHAT "gumbo's sources" DIR out_var TARBALL out_var)
# sets DIR to the folder the tarball is in (extract from it there) and TARBALL to the tarball's path.
function(pressby_npm_sources)
  cmake_parse_arguments(arg "" "PACKAGE;SHA256;WHAT;DIR;TARBALL" "" ${ARGN})
  string(REGEX REPLACE "@.*" "" name "${arg_PACKAGE}")
  string(REGEX REPLACE ".*@" "" version "${arg_PACKAGE}")
  set(dir ${CMAKE_BINARY_DIR}/_deps/${name})
  set(tarball ${dir}/${name}-${version}.tgz)

  set(sum "")
  if(EXISTS ${tarball})
    file(SHA256 ${tarball} sum)
  endif()
  if(NOT sum STREQUAL arg_SHA256)
    find_program(PRESSBY_NPM npm)
    if(NOT PRESSBY_NPM)
      message(FATAL_ERROR "npm is needed to fetch ${arg_PACKAGE} (${arg_WHAT}): run `make deps-windows`")
    endif()
    file(REMOVE_RECURSE ${dir})
    file(MAKE_DIRECTORY ${dir})
    message(STATUS "Fetching ${arg_PACKAGE} with npm pack")
    execute_process(
      COMMAND ${PRESSBY_NPM} pack ${arg_PACKAGE} --pack-destination ${dir} --silent
      WORKING_DIRECTORY ${dir}
      RESULT_VARIABLE npm_status
      OUTPUT_QUIET
      ERROR_VARIABLE npm_error)
    if(NOT npm_status EQUAL 0 OR NOT EXISTS ${tarball})
      message(FATAL_ERROR "npm pack ${arg_PACKAGE} failed (status ${npm_status}):\n${npm_error}")
    endif()
    file(SHA256 ${tarball} sum)
    if(NOT sum STREQUAL arg_SHA256)
      message(FATAL_ERROR
        "${tarball} is not the pinned ${arg_PACKAGE}: its SHA-256 is ${sum}, expected ${arg_SHA256}. "
        "Refusing to build ${arg_WHAT} from it.")
    endif()
  endif()
  set(${arg_DIR} ${dir} PARENT_SCOPE)
  set(${arg_TARBALL} ${tarball} PARENT_SCOPE)
endfunction()
