# Cross-builds the Windows executable with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix), and
# runs what it builds under Wine (wine64): CTest's tests of the cross build go through it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw x86_64-w64-mingw32)
# The POSIX thread model: libstdc++'s threads, mutexes and clocks work with it.
set(CMAKE_C_COMPILER ${mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian's wine64 loader itself: the wine script in front of it only adds a hint about wine32.
find_program(BLATHERBY_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(BLATHERBY_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${BLATHERBY_WINE64}")
endif()
