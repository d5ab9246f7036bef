#!/usr/bin/env bash
# Builds the fuzz targets (preset "fuzz") and runs each for SECONDS (default 60), starting from its
# seed corpus in tests/fuzz/corpus/<target> and its dictionary when it has one. New inputs go to
# build-fuzz/corpus/<target>, crashing ones to build-fuzz/findings/<target>. Prints the executions
# and findings per target; fails when anything was found.
#   scripts/fuzz.sh [SECONDS] [TARGET...]     FUZZ_JOBS=n runs n targets side by side (default 1)
# SECONDS 0 replays the kept inputs only. FUZZ_RUNS=n stops each target after n inputs, and
# FUZZ_SEED=s fixes the random seed: together they make a short search that comes out the same on
# every run (CI's smoke run).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
jobs=${FUZZ_JOBS:-1}

cmake --preset fuzz -G Ninja >/dev/null
cmake --build --preset fuzz -j2

# Targets that write files (ZIP staging) run far faster on a memory file system.
if [[ -z ${TMPDIR:-} && -d /dev/shm && -w /dev/shm ]]; then export TMPDIR=/dev/shm; fi

targets=("$@")
if ((${#targets[@]} == 0)); then
  for seeds in tests/fuzz/corpus/*/; do targets+=("$(basename "$seeds")"); done
fi

run_target() {
  local name=$1
  local corpus=build-fuzz/corpus/$name findings=build-fuzz/findings/$name log=build-fuzz/logs/$name.log
  rm -rf "$findings"
  mkdir -p "$corpus" "$findings" build-fuzz/logs
  local options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
                 -artifact_prefix="$findings/")
  # SECONDS 0: every kept input runs once and nothing new is tried (a repeatable check for CI).
  if [[ $seconds == 0 ]]; then
    options+=(-runs=0)
  elif [[ -n ${FUZZ_RUNS:-} ]]; then
    options+=(-runs="$FUZZ_RUNS")
  fi
  [[ -n ${FUZZ_SEED:-} ]] && options+=(-seed="$FUZZ_SEED")
  [[ -f tests/fuzz/$name.dict ]] && options+=(-dict="tests/fuzz/$name.dict")
  # A finding ends the run with a failing status; the report below counts what it kept.
  nice -n 10 "build-fuzz/tests/fuzz/fuzz_$name" "${options[@]}" "$corpus" "tests/fuzz/corpus/$name" >"$log" 2>&1 || true
}

running=0
for name in "${targets[@]}"; do
  run_target "$name" &
  if ((++running >= jobs)); then wait -n; ((running--)); fi
done
wait

found=0
printf '%-20s %14s %9s %8s\n' target executions findings corpus
for name in "${targets[@]}"; do
  log=build-fuzz/logs/$name.log
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  findings=$(find "build-fuzz/findings/$name" -type f | wc -l)
  corpus=$(find "build-fuzz/corpus/$name" -type f | wc -l)
  printf '%-20s %14s %9s %8s\n' "$name" "${executions:-none}" "$findings" "$corpus"
  if ((findings > 0)) || [[ -z $executions ]]; then
    found=1
    echo "  see $log and build-fuzz/findings/$name" >&2
  fi
done
exit "$found"
