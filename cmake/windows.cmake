# Toolchain of the Windows build (preset "windows"): the mingw-w64 compilers, the libraries that
# scripts/windows-deps.sh built, and Wine to run the built programs on this machine.
include("${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake")

# The prefixes of PCRE2, libsodium, libcurl and libzip, as the script wrote them. Checks made with
# try_compile read this file again without the variable; they need no library.
if(ORVALIA_WINDOWS_DEPS_FILE)
  if(NOT EXISTS "${ORVALIA_WINDOWS_DEPS_FILE}")
    message(FATAL_ERROR "${ORVALIA_WINDOWS_DEPS_FILE} is missing: run scripts/windows-deps.sh first")
  endif()
  include("${ORVALIA_WINDOWS_DEPS_FILE}")
  list(APPEND CMAKE_FIND_ROOT_PATH ${ORVALIA_WINDOWS_PREFIXES})
  set(pkg_config_path "")
  foreach(prefix IN LISTS ORVALIA_WINDOWS_PREFIXES)
    string(APPEND pkg_config_path "${prefix}/lib/pkgconfig:")
  endforeach()
  set(ENV{PKG_CONFIG_PATH} "${pkg_config_path}")
endif()

# pkg-config of the target, asked for static linking so that each library brings the system
# libraries it needs (Schannel's, Winsock).
set(PKG_CONFIG_EXECUTABLE "${ORVALIA_MINGW_HOST}-pkg-config" CACHE FILEPATH "pkg-config for the target")
set(PKG_CONFIG_ARGN --static CACHE STRING "")

# Built programs run through Wine (tests, test discovery). scripts/windows-test.sh prepares the
# Wine prefix that it finds in WINEPREFIX.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/wine)
