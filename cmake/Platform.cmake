# The one place where the platform decides which of src/ builds. Everything builds everywhere except:
#   - the platform floor: src/sys/posix/ on Linux, src/sys/windows/ on Windows;
#   - HTTP behind net/fetch.hpp: src/net/fetch.cpp (libcurl) on Linux, src/net/fetch_winhttp.cpp (WinHTTP)
#     on Windows.
set(PRESSBY_POSIX_ONLY_SOURCES src/net/fetch.cpp)
set(PRESSBY_WINDOWS_ONLY_SOURCES src/net/fetch_winhttp.cpp)

if(WIN32)
  set(pressby_left_out sys/posix ${PRESSBY_POSIX_ONLY_SOURCES})
  # What src/sys/windows/ calls: the shell's known folders and link associations (shell32, shlwapi, ole32,
  # uuid for the folder ids).
  set(PRESSBY_SYSTEM_LIBRARIES shell32 shlwapi ole32 uuid)
else()
  set(pressby_left_out sys/windows ${PRESSBY_WINDOWS_ONLY_SOURCES})
  set(PRESSBY_SYSTEM_LIBRARIES)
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
