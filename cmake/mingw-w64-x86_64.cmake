# Cross build for 64-bit Windows with Debian's mingw-w64 (the POSIX-threads
# variant, which the C++ standard library's threads and locks need):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DTESSERA_TESTS=OFF
# The executable is linked statically, so it needs no DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TESSERA_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${TESSERA_MINGW_TRIPLE}-gcc-posix ${TESSERA_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${TESSERA_MINGW_TRIPLE}-g++-posix ${TESSERA_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${TESSERA_MINGW_TRIPLE}-windres)

# TESSERA_WINDOWS_DEPS names the prefix into which .ci/windows-deps built
# libpng and asmjit for Windows (zlib is Debian's libz-mingw-w64-dev); the
# gallery is built when libpng is found there.
set(CMAKE_FIND_ROOT_PATH /usr/${TESSERA_MINGW_TRIPLE} ${TESSERA_WINDOWS_DEPS})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TESSERA_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Static programs link static libraries (zlib's import library for
# zlib1.dll stands beside its libz.a).
set(ZLIB_USE_STATIC_LIBS ON)

# Programs built here run on this machine under wine, where it is installed.
find_program(TESSERA_WINE NAMES wine wine64)
if(TESSERA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TESSERA_WINE})
endif()
