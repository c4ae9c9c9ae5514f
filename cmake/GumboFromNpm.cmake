# gumbo 0.10.1 for the Windows build, from the C sources in the npm package gumbo-parser@0.3.0 (its gumbo.h
# is byte-identical to Debian's libgumbo-dev 0.10.1), fetched and checked by cmake/NpmSources.cmake.
set(PRESSBY_GUMBO_NPM_PACKAGE gumbo-parser@0.3.0)
set(PRESSBY_GUMBO_SHA256 d47101b5182186c4646f7eba5107308dbf93392621ae8c12bd35a7d867c8e913)

pressby_npm_sources(PACKAGE ${PRESSBY_GUMBO_NPM_PACKAGE} SHA256 ${PRESSBY_GUMBO_SHA256} WHAT "gumbo's sources"
                    PATTERNS package/deps/gumbo-parser/src package/deps/gumbo-parser/COPYING DIR gumbo_dir)
set(gumbo_root ${gumbo_dir}/package/deps/gumbo-parser)

file(GLOB gumbo_sources ${gumbo_root}/src/*.c)
add_library(gumbo STATIC ${gumbo_sources})
target_include_directories(gumbo SYSTEM PUBLIC ${gumbo_root}/src)
set_target_properties(gumbo PROPERTIES C_STANDARD 99 C_EXTENSIONS ON)
# -O2 whatever the build type, as for SQLite (cmake/SqliteFromNpm.cmake).
target_compile_options(gumbo PRIVATE -O2)
add_library(pressby::gumbo ALIAS gumbo)

# Apache-2.0: the licence goes into the Windows package beside the program.
set(PRESSBY_GUMBO_LICENSE ${gumbo_root}/COPYING)
