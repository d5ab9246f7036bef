#!/usr/bin/env bash
# Builds the client and runs it against the local demo (demo/): the demo servers and the client
# inside the sandbox, where the demo host names resolve to loopback and a throw-away CA is trusted.
# Without a display the client runs in Xvfb and the demo saves a screenshot of its window.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

cmake --preset default -G Ninja
cmake --build --preset default -j2 --target orvalia-desktop

python3 demo/sandbox.py --xvfb -- python3 demo/run.py build/orvalia-desktop
