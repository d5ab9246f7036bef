#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: unit and end-to-end tests in the default
# build, the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer and under
# ThreadSanitizer, the fuzz targets, then the Windows build
# (cross-compiled) with the unit tests and the Windows services' tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
# The compiler cache serves every clone of the tree wherever it lies: paths below the tree count
# relative to it.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

bash scripts/deps.sh

cmake --preset default -G Ninja
cmake --build --preset default -j2
ctest --preset default -j2

cmake --preset asan -G Ninja
cmake --build --preset asan -j2
ctest --preset asan -j2

cmake --preset tsan -G Ninja
cmake --build --preset tsan -j2
ctest --preset tsan -j2

# The fuzz targets: every kept input, then a short search with a fixed seed, which comes out the
# same on every run. Long searches: scripts/fuzz.sh SECONDS.
bash scripts/fuzz.sh 0
FUZZ_RUNS=20000 FUZZ_SEED=1 bash scripts/fuzz.sh 120

bash scripts/windows-test.sh

screenshot=build/e2e-artifacts/startup/startup.png
if [[ -f $screenshot ]]; then echo "Screenshot of the client at start-up: $PWD/$screenshot"; fi
