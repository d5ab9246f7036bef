#!/usr/bin/env bash
# Builds the client and runs it against the local demo (demo/): the demo servers and the client
# inside the sandbox, where the demo host names resolve to loopback and a throw-away CA is trusted.
# Without a display the client runs in Xvfb and the demo saves a screenshot of its window.
# The update host offers a release made by scripts/release.sh (version 0.2.0, signed with the demo
# key): the Windows client when one has been built (build-windows/), else a placeholder program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

cmake --preset default -G Ninja
cmake --build --preset default -j2 --target orvalia-desktop

release=build/demo-release
exe=build-windows/orvalia-desktop.exe
if [[ ! -f $exe ]]; then
  exe=build/demo-windows-placeholder.exe
  x86_64-w64-mingw32-gcc-posix -municode -mwindows -s -O2 -o "$exe" demo/windows_placeholder.c
fi
bash scripts/release.sh 0.2.0 --demo --key demo/keys/update-signing.key \
  --base-url https://updates.orvalia.test/packages --notes "Demo release: faster start-up and a new tray menu." \
  --exe "$exe" --no-deb --out "$release"

python3 demo/sandbox.py --xvfb -- python3 demo/run.py build/orvalia-desktop --release "$release"
