#!/usr/bin/env bash
# Builds a release from the tree: the Windows client, its MSI and setup program, the signed update
# packages and the manifests the update host serves, and the Linux client as a Debian package.
#
#   scripts/release.sh VERSION --key SECRET.key --base-url URL [options]
#
#   --key FILE          minisign secret key that signs the update packages (minisign asks for its
#                       password, if it has one)
#   --public-key FILE   its public key, the one the release's client trusts (default: FILE.pub
#                       beside --key); the signatures are checked against it
#   --app-host NAME     the web application host and the update host of the release's clients
#   --update-host NAME
#   --base-url URL      where the update host serves the packages (the manifests' download URLs)
#   --notes TEXT        release notes, shown in the update question
#   --offer msi|setup   the installer the manifests offer, zipped (default msi)
#   --exe PATH          package this Windows program instead of building the client
#   --no-deb            leave out the Linux package
#   --out DIR           output folder (default dist/VERSION)
#   --demo              a demo release: the clients keep the demo hosts and key, and the demo key
#                       (demo/keys/) may sign; refused otherwise
#
# The output: orvalia-desktop.exe (stripped), the MSI and the setup program, each also zipped, a
# minisign signature (.minisig) beside each of these four update packages, the manifests
# latest.json (per platform) and latest-windows-x86_64.json (single platform), and the .deb.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

fail() { echo "release: $*" >&2; exit 1; }

version= key= public_key= app_host= update_host= base_url= notes= offer=msi exe= deb=true out= demo=false
while (($#)); do
  case $1 in
    --key) key=$2; shift ;;
    --public-key) public_key=$2; shift ;;
    --app-host) app_host=$2; shift ;;
    --update-host) update_host=$2; shift ;;
    --base-url) base_url=${2%/}; shift ;;
    --notes) notes=$2; shift ;;
    --offer) offer=$2; shift ;;
    --exe) exe=$(realpath "$2"); shift ;;
    --no-deb) deb=false ;;
    --out) out=$2; shift ;;
    --demo) demo=true ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) fail "unknown option $1" ;;
    *) [[ -z $version ]] || fail "one version only"; version=$1 ;;
  esac
  shift
done

semver='^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)(-[0-9A-Za-z.-]+)?(\+[0-9A-Za-z.-]+)?$'
[[ $version =~ $semver ]] || fail "give the version as a semantic version (for example 0.2.0)"
[[ -n $key && -f $key ]] || fail "give the signing key: --key FILE"
[[ -n $base_url ]] || fail "give the packages' location on the update host: --base-url URL"
[[ $offer == msi || $offer == setup ]] || fail "--offer is msi or setup"
public_key=${public_key:-${key%.key}.pub}
[[ -f $public_key ]] || fail "give the signing key's public key: --public-key FILE"
demo_public_key=$repo/demo/keys/update-signing.pub

# The release's clients: built with the deployment values, or with the demo's in a demo release.
deployment=()
if $demo; then
  [[ -z $app_host && -z $update_host ]] || fail "a demo release keeps the demo hosts"
else
  [[ -n $app_host && -n $update_host ]] || fail "give --app-host and --update-host (or --demo)"
  deployment=(-DORVALIA_RELEASE=ON -DORVALIA_APP_HOST="$app_host" -DORVALIA_UPDATE_HOST="$update_host"
              -DORVALIA_UPDATER_PUBKEY="$(base64 -w0 "$public_key")")
fi
# Windows' file version has four numbers: the pre-release and build parts are left out there.
numeric_version=${version%%[-+]*}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
started=$SECONDS

# The key, before anything is built: it must match the public key the clients trust, and a real
# release must not be signed with the demo key, whose secret half is in the repository (its
# clients would install whatever anyone signs with it).
echo probe >"$work/probe"
minisign -S -s "$key" -m "$work/probe" -x "$work/probe.minisig" >/dev/null
minisign -V -q -p "$public_key" -m "$work/probe" -x "$work/probe.minisig" ||
  fail "$key is not the secret half of $public_key"
if ! $demo && minisign -V -q -p "$demo_public_key" -m "$work/probe" -x "$work/probe.minisig" 2>/dev/null; then
  fail "the key is the demo key: a real release needs its own (--demo makes a demo release)"
fi

out=${out:-dist/$version}
rm -rf "$out"
mkdir -p "$out"
out=$(realpath "$out")

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$repo} CCACHE_NOHASHDIR=1

# The Windows client (cross-built, stripped) unless a program is given.
if [[ -z $exe ]]; then
  if [[ ! -x build/tools/ico_to_rgba ]]; then
    cmake --preset default -G Ninja >/dev/null
    nice -n 10 cmake --build --preset default -j2 --target ico_to_rgba
  fi
  bash scripts/windows-deps.sh build-release-windows/windows-deps.cmake
  cmake --preset windows -G Ninja -B build-release-windows -DCMAKE_BUILD_TYPE=Release \
    -DORVALIA_WINDOWS_DEPS_FILE="$repo/build-release-windows/windows-deps.cmake" -DORVALIA_BUILD_TESTS=OFF \
    -DORVALIA_VERSION="$version" "${deployment[@]}" >/dev/null
  nice -n 10 cmake --build build-release-windows -j2 --target orvalia-desktop ||
    fail "the Windows client (target orvalia-desktop) did not build"
  exe=$(find build-release-windows -name orvalia-desktop.exe -not -path '*/CMakeFiles/*' | head -n 1)
  [[ -n $exe ]] || fail "the build made no orvalia-desktop.exe"
  x86_64-w64-mingw32-strip -o "$out/orvalia-desktop.exe" "$exe"
else
  cp "$exe" "$out/orvalia-desktop.exe"
fi

# The installers take their files from one folder (wixl reads relative sources only).
payload=$work/payload
mkdir -p "$payload"
cp "$out/orvalia-desktop.exe" "$payload/"
cp icons/icon.ico "$payload/"

base=orvalia-zezuzir_${version}_x64
msi=${base}_en-US.msi
setup=${base}-setup.exe

(cd "$payload" && wixl -a x64 -D Version="$numeric_version" -o "$out/$msi" "$repo/packaging/windows/orvalia-desktop.wxs")
# What wixl cannot express: the shortcut's application identifier (the identity of the client's
# toasts, read from the shortcut that starts it), and the removal of the installed version before
# the new files come rather than after.
cat >"$work/MsiShortcutProperty.idt" <<'EOF'
MsiShortcutProperty	Shortcut_	PropertyKey	PropVariantValue
s72	s72	s255	s255
MsiShortcutProperty	MsiShortcutProperty
ClientShortcutAppId	ClientShortcut	{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}, 5	com.orvalia.desktop
EOF
(cd "$work" && msibuild "$out/$msi" -i MsiShortcutProperty.idt \
  -q "UPDATE InstallExecuteSequence SET Sequence = 1501 WHERE Action = 'RemoveExistingProducts'")

makensis -V2 -DVERSION="$numeric_version" -DSOURCE_DIR="$payload" -DOUTFILE="$out/$setup" \
  packaging/windows/orvalia-setup.nsi

# The update packages: each installer zipped, and bare; the updater takes all four.
for installer in "$msi" "$setup"; do
  python3 - "$out/$installer" "$out/$installer.zip" <<'EOF'
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[2], "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
    archive.write(sys.argv[1], os.path.basename(sys.argv[1]))
EOF
done

# Signatures: prehashed minisign, the file's name and version as the trusted comment.
for package in "$msi" "$setup" "$msi.zip" "$setup.zip"; do
  minisign -S -s "$key" -m "$out/$package" -x "$out/$package.minisig" -t "file:$package version:$version" >/dev/null
  minisign -V -q -p "$public_key" -m "$out/$package" -x "$out/$package.minisig" ||
    fail "the signature of $package does not verify with $public_key"
done

# The manifests, in both forms the update check reads.
offered=$([[ $offer == msi ]] && echo "$msi.zip" || echo "$setup.zip")
python3 - "$out" "$version" "$base_url/$offered" "$(base64 -w0 "$out/$offered.minisig")" "$notes" <<'EOF'
import json, os, sys
from datetime import datetime, timezone
out, version, url, signature, notes = sys.argv[1:]
common = {"version": version, "notes": notes or None,
          "pub_date": datetime.now(timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")}
entry = {"url": url, "signature": signature}
with open(os.path.join(out, "latest.json"), "w") as f:
    json.dump({**common, "platforms": {"windows-x86_64": entry}}, f, indent=2)
with open(os.path.join(out, "latest-windows-x86_64.json"), "w") as f:
    json.dump({**common, **entry}, f, indent=2)
EOF

# The Linux client as a Debian package.
if $deb; then
  cmake --preset release -G Ninja -B build-release-linux -DORVALIA_VERSION="$version" "${deployment[@]}" \
    $($demo && echo -DORVALIA_RELEASE=OFF) >/dev/null
  nice -n 10 cmake --build build-release-linux -j2 --target orvalia-desktop
  (cd build-release-linux && cpack -G DEB -B "$work/deb" >/dev/null)
  cp "$work"/deb/orvalia-desktop_*.deb "$out/"
fi

echo "release $version in $out ($((SECONDS - started)) s):"
(cd "$out" && for file in orvalia-desktop.exe "$msi" "$setup" "$msi.zip" "$setup.zip" orvalia-desktop_*.deb; do
  if [[ -f $file ]]; then printf '  %-48s %10d bytes\n' "$file" "$(stat -c %s "$file")"; fi
done)
