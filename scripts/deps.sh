#!/usr/bin/env bash
# Installs the Debian packages that building, running the demo and testing need: the one package
# list of the project. Installs only what is missing; runs unattended (root, no questions asked).
set -euo pipefail

packages=(
  # Build
  build-essential cmake ninja-build pkg-config ccache
  # Fuzz targets: clang and its libFuzzer and sanitizer run times
  clang libclang-rt-14-dev
  # Libraries
  libgtk-3-dev libwebkit2gtk-4.1-dev nlohmann-json3-dev libasio-dev libpcre2-dev libsodium-dev
  libcurl4-openssl-dev libzip-dev libsecret-1-dev libpng-dev libutfcpp-dev
  # Unit tests (libxml2: toast documents parse) and microbenchmarks
  googletest libgtest-dev libgmock-dev libxml2-dev libbenchmark-dev hyperfine
  # Demo, end-to-end tests and the start-up benchmark
  xvfb xauth xdotool x11-utils imagemagick openssl ca-certificates iproute2 util-linux python3 dbus
  # Tray end-to-end tests: a window manager, StatusNotifier watcher and host, an XEmbed tray
  openbox wmctrl haskell-status-notifier-item-utils haskell-gtk-sni-tray-utils trayer
  # File-drop end-to-end tests: the GTK bindings of the window dragged from
  gir1.2-gtk-3.0
  # Secret Service and notification tests: a keyring, a tool that writes to it, and the GObject
  # bindings of the notification recorder
  gnome-keyring libsecret-tools python3-gi
  # Update signing
  minisign
  # Update end-to-end tests: the accessibility bus and its bindings, to read the question box
  at-spi2-core gir1.2-atspi-2.0
  # Windows build: the mingw-w64 cross compilers (posix thread model) and the target's pkg-config,
  # zlib for mingw, and what building Debian's source packages of the other libraries takes
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev
  dpkg-dev autoconf automake libtool
  # Releases: the MSI (wixl, msibuild), the setup program (NSIS), Debian packages' dependency lists
  wixl msitools nsis
)
# Installed with their Recommends: Wine's bring the libraries behind its TLS (Schannel), fonts and
# the rest of what its programs expect to find.
with_recommends=(wine wine64)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q '^install ok installed$'; }
missing=()
for package in "${packages[@]}"; do installed "$package" || missing+=("$package"); done
missing_with_recommends=()
for package in "${with_recommends[@]}"; do installed "$package" || missing_with_recommends+=("$package"); done

if ((${#missing[@]} + ${#missing_with_recommends[@]} == 0)); then
  echo "deps: all $((${#packages[@]} + ${#with_recommends[@]})) packages are installed"
  exit 0
fi

echo "deps: installing ${missing[*]} ${missing_with_recommends[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update </dev/null
if ((${#missing[@]})); then apt-get install -y --no-install-recommends "${missing[@]}" </dev/null; fi
if ((${#missing_with_recommends[@]})); then apt-get install -y "${missing_with_recommends[@]}" </dev/null; fi
