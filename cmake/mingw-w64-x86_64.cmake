# SPDX-License-Identifier: GPL-2.0-or-later
# Cross build for 64-bit Windows with MinGW-w64 from a Linux host. The -posix compiler carries
# the threads std::thread needs. Everything is linked statically, so that the programs need
# nothing beyond the DLLs every Windows has.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TILMO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TILMO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TILMO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TILMO_MINGW_TRIPLE}-windres)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Headers, libraries and packages come from the cross tree and from the prefix that the build
# fills (CLI11's headers, googletest); never from the host's /usr.
set(CMAKE_FIND_ROOT_PATH /usr/${TILMO_MINGW_TRIPLE} ${TILMO_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TILMO_CROSS_PREFIX)
