# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread model),
# run through Wine: CTest starts each test program with the emulator below.
# A Windows Qt (a mingw-w64 kit) is found through CMAKE_PREFIX_PATH, with
# QT_HOST_PATH naming this machine's Qt of the same version for moc, rcc and uic.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DISKTEST_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DISKTEST_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DISKTEST_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${DISKTEST_MINGW_TRIPLE}-windres)

# Libraries and packages come from the compiler's own root and from the
# prefixes given (the Windows Qt), never from this machine's system.
set(CMAKE_FIND_ROOT_PATH /usr/${DISKTEST_MINGW_TRIPLE} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's runtime is linked as DLLs (libstdc++-6, libgcc_s_seh-1,
# libwinpthread-1), the ones the Qt DLLs use: one C++ runtime per process.
# scripts/windows-env.sh points Wine at them; cmake/WindowsDeploy.cmake ships them.

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
