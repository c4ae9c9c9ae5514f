# The one place where the platform decides which of src/ builds. Everything builds everywhere except:
#   - the platform floor: src/sys/posix/ on Linux, src/sys/windows/ on Windows;
#   - HTTP behind net/fetch.hpp: src/net/fetch.cpp (libcurl) on Linux, src/net/fetch_winhttp.cpp (WinHTTP)
#     on Windows;
#   - on Windows, for now, the files that still call POSIX themselves; the programs need them, so until
#     the platform floor serves them the Windows build makes the library and its portable tests only.
set(PRESSBY_POSIX_ONLY_SOURCES src/net/fetch.cpp)
set(PRESSBY_WINDOWS_ONLY_SOURCES src/net/fetch_winhttp.cpp)
set(PRESSBY_NOT_YET_ON_WINDOWS src/cli/story.cpp src/summary/config.cpp src/tui/terminal.cpp)

if(WIN32)
  set(pressby_left_out sys/posix ${PRESSBY_POSIX_ONLY_SOURCES} ${PRESSBY_NOT_YET_ON_WINDOWS})
else()
  set(pressby_left_out sys/windows ${PRESSBY_WINDOWS_ONLY_SOURCES})
endif()

# Whether this platform builds pressby and pressby-scrape (or only the library and its portable tests).
if(WIN32 AND PRESSBY_NOT_YET_ON_WINDOWS)
  set(PRESSBY_PROGRAMS OFF)
else()
  set(PRESSBY_PROGRAMS ON)
endif()

# Drops from the list named `var` (absolute paths) what this platform does not build.
function(pressby_platform_sources var)
  set(sources ${${var}})
  foreach(item ${pressby_left_out})
    string(REGEX REPLACE "^src/" "" item "${item}")
    string(REPLACE "." "\\." pattern "${CMAKE_SOURCE_DIR}/src/${item}")
    list(FILTER sources EXCLUDE REGEX "^${pattern}(/|$)")
  endforeach()
  set(${var} ${sources} PARENT_SCOPE)
endfunction()
