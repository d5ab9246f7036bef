#!/usr/bin/env bash
# Runs the shell probe under Wine on the display that DISPLAY names, takes the screenshot it asks
# for, and passes when it ends through "Salir" with status 0 and every check of its report passed.
#   run_shell_probe.sh PROBE.exe ARTIFACTS
set -uo pipefail
probe=$1 artifacts=$2
rm -rf "$artifacts" && mkdir -p "$artifacts"

timeout 180 wine "$probe" "$(winepath -w "$artifacts")" </dev/null 2>"$artifacts/stderr.log" &
pid=$!
for _ in $(seq 600); do
  [[ -f $artifacts/ready-for-screenshot ]] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [[ -f $artifacts/ready-for-screenshot ]]; then
  sleep 0.5  # the first paint
  import -window root "$artifacts/window.png" && echo "screenshot: $artifacts/window.png"
  touch "$artifacts/screenshot-taken"
fi
wait "$pid"
status=$?
cat "$artifacts/stderr.log"
[[ -f $artifacts/report.json ]] || { echo "no report"; exit 1; }
if ((status != 0)); then echo "the probe ended with status $status, not 0"; exit 1; fi
if grep -q '"passed": false' "$artifacts/report.json"; then echo "a check failed"; exit 1; fi
echo "\"Salir\" ended the probe with status 0"
