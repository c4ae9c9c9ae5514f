# The Windows cross build's tests (included from tests/CMakeLists.txt), one binary per folder as on Linux,
# each run whole under wine (one wine start per binary rather than one per test). Every test file of a
# folder is taken but those named *_posix_test.cpp: they need a pseudo-terminal, fork, the Linux programs,
# the temp-dir and child-process helpers of tests/support, cpp-httplib's TLS server or utf8proc. The
# *_winhttp_test.cpp and *_windows_test.cpp files run here only: the WinHTTP transport against the
# loopback server (support/http_server, on Winsock here), summaries over WinHTTP, the platform's own calls.
# End to end (windows_e2e.sh): pressby.exe under wine against the Linux build's loopback site, its output
# compared with the Linux program's; and the console (tests/e2e/windows_console_posix_test.cpp, from the
# Linux build's test_e2e): menus, the spinner, the reader and a cancel in a pseudo-terminal.
file(GLOB PRESSBY_WINDOWS_TEST_DIRS LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)

# One wine prefix for the whole run, made once before the first test (the first start takes seconds).
set(PRESSBY_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
# No Mono or Gecko: nothing here needs them, and wine would otherwise offer to install them.
set(PRESSBY_WINE_ENVIRONMENT WINEPREFIX=${PRESSBY_WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=)
add_test(NAME wine_prefix COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init)
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine ENVIRONMENT "${PRESSBY_WINE_ENVIRONMENT}" TIMEOUT 120)

set(folders)
foreach(dir ${PRESSBY_WINDOWS_TEST_DIRS})
  get_filename_component(folder ${dir} NAME)
  if(NOT IS_DIRECTORY ${dir} OR folder STREQUAL "support" OR folder STREQUAL "data")
    continue()
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_posix_test\\.cpp$")
  if(NOT sources)
    continue()
  endif()
  list(APPEND folders ${folder})
  add_executable(test_${folder} ${sources})
  target_include_directories(test_${folder} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(test_${folder} PRIVATE pressby_core pressby_http_server GTest::gtest_main)
  pressby_set_warnings(test_${folder})
  add_test(NAME windows_${folder} COMMAND test_${folder})
  set_tests_properties(windows_${folder} PROPERTIES
    FIXTURES_REQUIRED wine ENVIRONMENT "${PRESSBY_WINE_ENVIRONMENT}" TIMEOUT 300)
endforeach()

# Every cross-built program stands alone: it needs no DLL beyond those Windows ships.
find_program(PRESSBY_MINGW_OBJDUMP x86_64-w64-mingw32-objdump REQUIRED)
set(windows_programs $<TARGET_FILE:pressby> $<TARGET_FILE:pressby-scrape>)
foreach(folder ${folders})
  list(APPEND windows_programs $<TARGET_FILE:test_${folder}>)
endforeach()
add_test(NAME windows_static_programs
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/windows_dlls.sh ${PRESSBY_MINGW_OBJDUMP} ${windows_programs})

# End to end: pressby.exe under wine against the Linux build's offline site, compared with the Linux
# program (both from the same sources; make test-windows builds the Linux one first).
set(PRESSBY_LINUX_BUILD ${CMAKE_SOURCE_DIR}/build CACHE PATH "The Linux build the Windows program is compared with")
add_test(NAME windows_end_to_end
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows_e2e.sh ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:pressby>
                 ${PRESSBY_LINUX_BUILD}/pressby ${PRESSBY_LINUX_BUILD}/tools/pressby-demo-server
                 ${CMAKE_CURRENT_SOURCE_DIR}/data/site)
set_tests_properties(windows_end_to_end PROPERTIES
  FIXTURES_REQUIRED wine ENVIRONMENT "${PRESSBY_WINE_ENVIRONMENT}" TIMEOUT 300)

# The browser the platform and BROWSER tests start: it records the arguments it was given. It sits
# beside test_sys and test_cli.
add_executable(record_link windows_record_link.cpp)
target_link_libraries(test_sys PRIVATE ${PRESSBY_SYSTEM_LIBRARIES})
add_dependencies(test_sys record_link)
add_dependencies(test_cli record_link)

# The Windows console end to end: pressby.exe under wine in a pseudo-terminal, through the console's own
# calls, driven by the Linux build's e2e tests against its offline site. The probe runs in the same console
# before and after pressby.exe and writes down what it finds there (modes, the screen shown, the cursor,
# colours, code pages), so the tests see that all was given back.
add_executable(console_probe windows_console_probe.cpp)
pressby_set_warnings(console_probe)
add_test(NAME windows_console COMMAND ${PRESSBY_LINUX_BUILD}/tests/test_e2e --gtest_filter=WindowsConsole.*)
set_tests_properties(windows_console PROPERTIES
  FIXTURES_REQUIRED wine TIMEOUT 300
  ENVIRONMENT
  "${PRESSBY_WINE_ENVIRONMENT};PRESSBY_WINDOWS_BINARY=$<TARGET_FILE:pressby>;PRESSBY_WINDOWS_PROBE=$<TARGET_FILE:console_probe>;PRESSBY_WINDOWS_RECORD_LINK=$<TARGET_FILE:record_link>")

# These write a configuration file into the wine profile for their own run: never at the same time.
set_tests_properties(windows_console windows_sys windows_summary PROPERTIES RESOURCE_LOCK wine_profile)
