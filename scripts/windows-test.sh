#!/usr/bin/env bash
# The Windows build and its tests: builds the third-party libraries (scripts/windows-deps.sh), the
# core, the Windows port's services and their tests with mingw-w64, and runs the tests under Wine in
# a fresh prefix made under the build tree. Every wait is bounded.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-windows
# The cross build converts the tray image with the icon tool of the native build (build/tools).
if [[ ! -x build/tools/ico_to_rgba ]]; then
  cmake --preset default -G Ninja
  nice -n 10 cmake --build --preset default -j2 --target ico_to_rgba
fi
bash scripts/windows-deps.sh "$build/windows-deps.cmake"
cmake --preset windows -G Ninja
nice -n 10 cmake --build --preset windows -j2

# Wine, headless: no display reaches it, its debug channels are off, and the prefix is new for
# every run. Its user has a name outside ASCII, so that every path below the profile is one too;
# the locale is UTF-8, in which Wine reads that name and every other text of this machine's.
export WINEPREFIX=$PWD/$build/wine-prefix WINEDEBUG=-all USER=zoë LOGNAME=zoë LC_ALL=C.UTF-8
# Shortcuts that installers make stay inside the prefix: no menu entries or icons of this machine's.
export WINEDLLOVERRIDES=winemenubuilder.exe=d
unset DISPLAY WAYLAND_DISPLAY
stop_wine() { timeout 60 wineserver -k >/dev/null 2>&1 || true; }
stop_wine
rm -rf "$WINEPREFIX"
trap stop_wine EXIT
# Neither .NET nor the HTML engine is needed: the prefix is made without offering to install them.
WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d" timeout 300 wineboot -i </dev/null >"$build/wineboot.log" 2>&1
# Windows 10, as the client's users run: the toast template follows the reported version.
timeout 60 wine reg add 'HKCU\Software\Wine' /v Version /d win10 /f </dev/null >/dev/null 2>&1
timeout 60 wineserver -w
# A persistent server with its output sent away and one program run first: test discovery would
# otherwise wait on the pipe that Wine's helper processes inherit.
wineserver -p </dev/null >/dev/null 2>&1
timeout 60 wine cmd /c exit 0 </dev/null >/dev/null 2>&1

ctest --preset windows -j2
