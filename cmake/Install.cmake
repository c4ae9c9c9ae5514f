# What `make install` and `make package` put on the system: the binary, the man page, the shell completions and
# the documentation, and the Debian package built from them with CPack.

include(GNUInstallDirs)

# The man page is written in scdoc (docs/man/pressby.1.scd), takes the version from the project and is turned
# into roff here; it is installed gzipped, as Debian keeps man pages.
find_program(PRESSBY_SCDOC scdoc REQUIRED)
find_program(PRESSBY_GZIP gzip REQUIRED)
set(PRESSBY_MAN_SOURCE ${CMAKE_SOURCE_DIR}/docs/man/pressby.1.scd)
set(PRESSBY_MAN_PAGE ${CMAKE_BINARY_DIR}/man/pressby.1)
add_custom_command(
  OUTPUT ${PRESSBY_MAN_PAGE} ${PRESSBY_MAN_PAGE}.gz
  COMMAND ${CMAKE_COMMAND} -DSCDOC=${PRESSBY_SCDOC} -DGZIP=${PRESSBY_GZIP} -DSOURCE=${PRESSBY_MAN_SOURCE}
          -DPAGE=${PRESSBY_MAN_PAGE} -DVERSION=${PROJECT_VERSION} -P ${CMAKE_SOURCE_DIR}/cmake/ManPage.cmake
  DEPENDS ${PRESSBY_MAN_SOURCE} ${CMAKE_SOURCE_DIR}/cmake/ManPage.cmake
  COMMENT "Generating the man page pressby(1)"
  VERBATIM)
add_custom_target(pressby_man ALL DEPENDS ${PRESSBY_MAN_PAGE} ${PRESSBY_MAN_PAGE}.gz)

# `make install` and `make package` build first themselves; installing only copies, so a packaging test is quick.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS pressby RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PRESSBY_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/completions/pressby.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME pressby)
install(FILES ${CMAKE_SOURCE_DIR}/completions/_pressby DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${CMAKE_SOURCE_DIR}/completions/pressby.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: `make package` (or `cpack -G DEB` in the build folder) writes pressby_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pressby)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the pressby developers")
set(CPACK_PACKAGE_CONTACT "pressby developers <pressby@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "read programming newsletters in the terminal")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "pressby reads six weekly programming newsletters in the terminal: JavaScript\n"
  "Weekly, This Week in Rust, Golang Weekly, PyCoder's Weekly, and the LibHunt PHP\n"
  "and C++ newsletters. It lets you pick a language, an issue and a story in\n"
  "arrow-key menus with type-to-filter, and shows the story in a full-screen\n"
  "reader, as a bullet summary from the Cohere summarize service, or in your web\n"
  "browser.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
include(CPack)
