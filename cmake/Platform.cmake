# The one place where the platform decides which of src/ builds. Everything builds everywhere except the
# platform floor: src/sys/posix/ on Linux, src/sys/windows/ on Windows (the HTTP transport among them:
# libcurl in sys/posix/http_transport.cpp, WinHTTP in sys/windows/http_transport.cpp).
if(WIN32)
  set(pressby_left_out sys/posix)
  # What src/sys/windows/ calls: the shell's known folders and link associations (shell32, shlwapi, ole32,
  # uuid for the folder ids).
  set(PRESSBY_SYSTEM_LIBRARIES shell32 shlwapi ole32 uuid)
else()
  set(pressby_left_out sys/windows)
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
