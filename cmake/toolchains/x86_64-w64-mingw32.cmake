# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (the POSIX-threads flavour, which
# std::thread needs). Used for Qt and for Veldrin alike. The Windows builds of Qt and OpenSSL are
# found through VELDRIN_WINDOWS_PREFIX, a ;-list of install prefixes, read from the environment
# because qt-cmake reloads this file and would override a -DCMAKE_FIND_ROOT_PATH.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_veldrin_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_veldrin_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_veldrin_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_veldrin_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${_veldrin_triple} $ENV{VELDRIN_WINDOWS_PREFIX})
# Build tools (moc, rcc, the compilers) come from the host; everything linked comes from the roots.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
