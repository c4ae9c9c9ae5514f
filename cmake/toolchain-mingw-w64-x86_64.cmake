# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread model, so std::thread works):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PRESSBY_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PRESSBY_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PRESSBY_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${PRESSBY_MINGW_PREFIX}-windres)

# Headers and libraries come from the mingw-w64 sysroot only; programs (npm, wine) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${PRESSBY_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe: libstdc++, libgcc and winpthread linked in, so it runs on a bare Windows 10/11.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Cross-built tests run under wine (see cmake/Windows.cmake).
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
