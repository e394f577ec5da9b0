# Cross-compiling the Windows program on Debian with MinGW-w64: 64-bit,
# and the "posix" flavour of the compiler, whose C++ runtime has
# std::thread (the sound's feeder runs on one).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(PW_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PW_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PW_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${PW_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${PW_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
