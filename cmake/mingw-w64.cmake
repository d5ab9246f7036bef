# The mingw-w64 cross compilers for 64-bit Windows, posix thread model (the win32 model has no
# std::thread, which GoogleTest and the worker pool need). Used on its own to build the third-party
# libraries (scripts/windows-deps.sh) and through cmake/windows.cmake for the project.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORVALIA_MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORVALIA_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVALIA_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVALIA_MINGW_HOST}-windres)

# Headers and libraries of the target only; programs from the build machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${ORVALIA_MINGW_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything links statically, the C and C++ run-time libraries and winpthread included, so the
# programs need no DLL beside them. Debian's zlib for mingw also ships an import library, which
# FindZLIB would otherwise prefer.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(ZLIB_USE_STATIC_LIBS ON)
