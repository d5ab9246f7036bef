#!/usr/bin/env bash
# Two demo releases of the stand-in client, 0.1.0 and 0.2.0, made by scripts/release.sh for the
# installer tests. The stand-in of each version carries its version after its last byte, so the
# installed file tells which version is in place.
#   make_test_releases.sh STAND_IN.exe OUT_DIR
set -euo pipefail
stand_in=$1 out=$2
repo=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$out"
mkdir -p "$out"
for version in 0.1.0 0.2.0; do
  cp "$stand_in" "$out/client-$version.exe"
  printf 'orvalia stand-in %s' "$version" >>"$out/client-$version.exe"
  bash "$repo/scripts/release.sh" "$version" --demo --key "$repo/demo/keys/update-signing.key" \
    --base-url https://updates.orvalia.test/packages --notes "Release $version of the stand-in." \
    --exe "$out/client-$version.exe" --no-deb --out "$out/$version"
done
