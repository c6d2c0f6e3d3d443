# Cross-compiles the Windows program (x86-64) with Debian's MinGW-w64 toolchain,
# posix threading flavour: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(GENZOV_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${GENZOV_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GENZOV_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${GENZOV_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${GENZOV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs built here run under Wine: tests and build steps go through it.
find_program(GENZOV_WINE wine)
if(GENZOV_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${GENZOV_WINE})
endif()
