# The download for Windows users: `make windows-package` (the target pressby_windows_package here) writes
# pressby-<version>-windows-x86_64.zip into the build folder, one folder of that name holding the program,
# the README, our copyright file, gumbo's licence (Apache-2.0) and expat's (MIT), both compiled into the
# program.
set(PRESSBY_WINDOWS_PACKAGE_NAME pressby-${PROJECT_VERSION}-windows-x86_64)
set(PRESSBY_WINDOWS_PACKAGE ${CMAKE_BINARY_DIR}/${PRESSBY_WINDOWS_PACKAGE_NAME}.zip)
set(stage ${CMAKE_BINARY_DIR}/package/${PRESSBY_WINDOWS_PACKAGE_NAME})
add_custom_command(
  OUTPUT ${PRESSBY_WINDOWS_PACKAGE}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/package ${PRESSBY_WINDOWS_PACKAGE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:pressby> ${stage}/pressby.exe
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/copyright ${stage}
  COMMAND ${CMAKE_COMMAND} -E copy ${PRESSBY_GUMBO_LICENSE} ${stage}/gumbo-LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${PRESSBY_EXPAT_LICENSE} ${stage}/expat-LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/package
          ${CMAKE_COMMAND} -E tar cf ${PRESSBY_WINDOWS_PACKAGE} --format=zip ${PRESSBY_WINDOWS_PACKAGE_NAME}
  DEPENDS pressby ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/copyright ${PRESSBY_GUMBO_LICENSE}
          ${PRESSBY_EXPAT_LICENSE}
  COMMENT "Packing ${PRESSBY_WINDOWS_PACKAGE_NAME}.zip"
  VERBATIM)
add_custom_target(pressby_windows_package DEPENDS ${PRESSBY_WINDOWS_PACKAGE})
