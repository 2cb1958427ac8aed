# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread model),
# run through Wine: CTest starts each test program with the emulator below.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DISKTEST_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DISKTEST_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DISKTEST_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${DISKTEST_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${DISKTEST_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe per program: no compiler runtime DLLs to ship or to
# point Wine at.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
