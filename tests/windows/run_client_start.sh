#!/usr/bin/env bash
# Starts the complete client under Wine, where no WebView2 runtime is installed: it must end with
# status 101 and the start-failure diagnostic on standard error, naming the web engine as the cause.
#   run_client_start.sh orvalia-desktop.exe ARTIFACTS
set -uo pipefail
client=$1 artifacts=$2
rm -rf "$artifacts" && mkdir -p "$artifacts"
timeout 60 wine "$client" </dev/null 2>"$artifacts/stderr.log"
status=$?
cat "$artifacts/stderr.log"
if ((status != 101)); then echo "the client ended with status $status, not 101"; exit 1; fi
grep -q '^Error al iniciar Orvalia Desktop: .*WebView2' "$artifacts/stderr.log" ||
  { echo "no start-failure diagnostic naming WebView2"; exit 1; }
echo "the client ended with status 101 and the diagnostic"
