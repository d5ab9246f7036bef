#!/usr/bin/env bash
# The Windows build and its tests: builds the third-party libraries (scripts/windows-deps.sh), the
# core, the Windows port, the client orvalia-desktop.exe and the tests with mingw-w64, and runs the
# tests under Wine in a fresh prefix made under the build tree: first without a display, then the
# ones that need one (label wine_display) on an Xvfb display inside Wine's virtual desktop. Every
# wait is bounded.
#   --bench  afterwards, the client's stripped size and its start to status 101 (no WebView2 runtime
#            under Wine) with hyperfine, on the same display; not run by CI.
set -euo pipefail
cd "$(dirname "$0")/.."
bench=false
if [[ ${1:-} == --bench ]]; then bench=true; fi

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
xvfb_pid=
stop_wine() { timeout 60 wineserver -k >/dev/null 2>&1 || true; }
stop_all() {
  stop_wine
  if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
stop_wine
rm -rf "$WINEPREFIX" "$WINEPREFIX-clean"
trap stop_all EXIT
# Neither .NET nor the HTML engine is needed: the prefix is made without offering to install them.
WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d" timeout 300 wineboot -i </dev/null >"$build/wineboot.log" 2>&1
# Windows 10, as the client's users run: the toast template follows the reported version.
timeout 60 wine reg add 'HKCU\Software\Wine' /v Version /d win10 /f </dev/null >/dev/null 2>&1
# Windows on a display go into one virtual desktop: programs keep their exit status, and no window
# manager is needed.
timeout 60 wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f </dev/null >/dev/null 2>&1
timeout 60 wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1600x1000 /f </dev/null >/dev/null 2>&1
timeout 60 wineserver -w
# The prefix as made, for tests that need one of their own: a running server writes its registry to
# disk only now and then, so a copy of the prefix in use could hold what an earlier test installed.
cp -a "$WINEPREFIX" "$WINEPREFIX-clean"

# A persistent server with its output sent away and one program run first: test discovery would
# otherwise wait on the pipe that Wine's helper processes inherit.
start_wine() {
  wineserver -p </dev/null >/dev/null 2>&1
  timeout 60 wine cmd /c exit 0 </dev/null >/dev/null 2>&1
}
start_wine
ctest --preset windows -j2 -LE wine_display

# The tests on a display. A server started without one keeps Wine's windows off until it ends, so
# it is stopped and started again with the display.
stop_wine
rm -f "$build/xvfb-display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$build/xvfb-display" </dev/null >"$build/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s $build/xvfb-display ]] && break; sleep 0.1; done
[[ -s $build/xvfb-display ]] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$build/xvfb-display")
start_wine
# The virtual desktop made before the tests: a program's first window would otherwise race its
# creation (Wine then fails CreateWindowExW with ERROR_CLASS_DOES_NOT_EXIST). Stopped with the server.
wine explorer /desktop=Default,1600x1000 </dev/null >/dev/null 2>&1 &
for _ in $(seq 300); do xdotool search --name 'Wine desktop' >/dev/null 2>&1 && break; sleep 0.1; done
ctest --preset windows -L wine_display

if $bench; then
  x86_64-w64-mingw32-strip -o "$build/orvalia-desktop-stripped.exe" "$build/orvalia-desktop.exe"
  echo "orvalia-desktop.exe stripped: $(stat -c %s "$build/orvalia-desktop-stripped.exe") bytes"
  timeout 600 hyperfine -N --ignore-failure --warmup 1 --runs 10 "wine $build/orvalia-desktop-stripped.exe"
fi
