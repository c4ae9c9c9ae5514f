# C sources that the Windows build takes from a Debian source package's upstream tarball (the .orig.tar.gz),
# for a library whose Debian build is for Linux only. The tarball is fetched with `apt-get source
# --download-only` through the deb-src twins of this machine's own apt entries, with apt's lists and cache
# kept in a folder of the fetch (nothing in /etc/apt or /var/lib/apt is changed), and used only when its
# SHA-256 is the pinned one. Debian's own patches and the .dsc need not be reachable: only the upstream
# tarball is used. Its sources are kept per checksum beside the npm ones (cmake/NpmSources.cmake), for the
# compiler cache's sake.
#
# pressby_debian_orig_sources(PACKAGE name TARBALL file SHA256 sum WHAT "expat's sources" PATTERNS paths...
#                             DIR out_var) sets DIR to the folder the tarball's entries that match PATTERNS
# are extracted in.
function(pressby_debian_orig_sources)
  cmake_parse_arguments(arg "" "PACKAGE;TARBALL;SHA256;WHAT;DIR" "PATTERNS" ${ARGN})
  set(dir ${PRESSBY_DEPS_CACHE}/debian/${arg_TARBALL}-${arg_SHA256})
  set(${arg_DIR} ${dir} PARENT_SCOPE)
  if(EXISTS ${dir}/.extracted)
    return()
  endif()

  find_program(PRESSBY_APT_GET apt-get)
  if(NOT PRESSBY_APT_GET)
    message(FATAL_ERROR "apt-get is needed to fetch ${arg_TARBALL} (${arg_WHAT})")
  endif()
  string(RANDOM LENGTH 8 token)
  set(work ${dir}.partial-${token})
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work}/parts ${work}/lists/partial ${work}/cache/archives/partial ${work}/out)
  file(TOUCH ${work}/none.list)

  # The deb-src twins of the machine's entries, in both formats apt reads.
  file(GLOB entry_files /etc/apt/sources.list.d/*.sources)
  foreach(entry_file ${entry_files})
    get_filename_component(name ${entry_file} NAME)
    file(READ ${entry_file} entries)
    string(REGEX REPLACE "(^|\n)Types:[^\n]*" "\\1Types: deb-src" entries "${entries}")
    file(WRITE ${work}/parts/${name} "${entries}")
  endforeach()
  set(one_line_entries)
  file(GLOB list_files /etc/apt/sources.list /etc/apt/sources.list.d/*.list)
  foreach(list_file ${list_files})
    file(STRINGS ${list_file} lines REGEX "^deb[ \t]")
    foreach(line ${lines})
      string(REGEX REPLACE "^deb" "deb-src" line "${line}")
      string(APPEND one_line_entries "${line}\n")
    endforeach()
  endforeach()
  file(WRITE ${work}/parts/twins.list "${one_line_entries}")

  set(apt_options -o Dir::Etc::SourceList=${work}/none.list -o Dir::Etc::SourceParts=${work}/parts
                  -o Dir::State::Lists=${work}/lists -o Dir::Cache=${work}/cache -o Debug::NoLocking=1)
  message(STATUS "Fetching ${arg_TARBALL} with apt-get source")
  execute_process(COMMAND ${PRESSBY_APT_GET} ${apt_options} -qq update
                  RESULT_VARIABLE update_status OUTPUT_QUIET ERROR_VARIABLE update_error)
  # The status says whether every file came; only the upstream tarball matters here.
  execute_process(COMMAND ${PRESSBY_APT_GET} ${apt_options} -qq source --download-only ${arg_PACKAGE}
                  WORKING_DIRECTORY ${work}/out OUTPUT_QUIET ERROR_VARIABLE source_error)
  set(tarball ${work}/out/${arg_TARBALL})
  if(NOT EXISTS ${tarball})
    file(REMOVE_RECURSE ${work})
    message(FATAL_ERROR "apt-get source ${arg_PACKAGE} did not bring ${arg_TARBALL} (${arg_WHAT}); "
                        "apt-get update said (status ${update_status}):\n${update_error}\n"
                        "apt-get source said:\n${source_error}")
  endif()
  file(SHA256 ${tarball} sum)
  if(NOT sum STREQUAL arg_SHA256)
    file(REMOVE_RECURSE ${work})
    message(FATAL_ERROR "${arg_TARBALL} from apt-get source is not the pinned one: its SHA-256 is ${sum}, "
                        "expected ${arg_SHA256}. Refusing to build ${arg_WHAT} from it.")
  endif()
  file(MAKE_DIRECTORY ${work}/sources)
  file(ARCHIVE_EXTRACT INPUT ${tarball} DESTINATION ${work}/sources PATTERNS ${arg_PATTERNS})
  file(REMOVE_RECURSE ${work}/out ${work}/lists ${work}/cache ${work}/parts ${work}/none.list)
  file(TOUCH ${work}/sources/.extracted)
  file(RENAME ${work}/sources ${dir} RESULT renamed)
  file(REMOVE_RECURSE ${work})
  if(NOT renamed EQUAL 0 AND NOT EXISTS ${dir}/.extracted)
    message(FATAL_ERROR "cannot keep ${arg_WHAT} in ${dir}: ${renamed}")
  endif()
endfunction()
