#!/usr/bin/env bash
# Builds the third-party libraries of the Windows build from Debian's source packages with the
# mingw-w64 cross compiler: PCRE2, libsodium, libcurl (Schannel, the system's TLS) and libzip for
# the core, libxml2 for the unit tests, all static. Debian packages only zlib for mingw; the header-only libraries come from the native
# packages as they are.
#
# Each library is installed in a prefix of its own under the cache, named by source package and
# version (/var/cache/orvalia/windows-deps/<package>-<version>; ORVALIA_WINDOWS_DEPS_CACHE moves it).
# A prefix that exists is reused, so only a new Debian version or a new recipe builds again. When
# the newest version's source cannot be fetched (the archive's mirrors lag behind its security
# suite at times), the next older one is built. The prefixes in use are written as a CMake file for
# cmake/windows.cmake, by default build-windows/windows-deps.cmake.
#
# Usage: scripts/windows-deps.sh [OUTPUT.cmake]   (after scripts/deps.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

output=${1:-build-windows/windows-deps.cmake}
cache=${ORVALIA_WINDOWS_DEPS_CACHE:-/var/cache/orvalia/windows-deps}
host=x86_64-w64-mingw32
toolchain=$PWD/cmake/mingw-w64.cmake
jobs=2
# Each package's recipe number: raise it when its build below changes, and its prefixes of another
# recipe are built again.
declare -A recipes=([pcre2]=1 [libsodium]=1 [curl]=2 [libzip]=1 [libxml2]=1)
packages=(pcre2 libsodium curl libzip libxml2)

mkdir -p "$cache" "$(dirname "$output")"
# One builder at a time: worktrees and CI may run this side by side.
exec 9>"$cache/.lock"
flock -w 3600 9

# A private apt configuration for source packages: its own source list, lists and cache, so the
# system's apt state is left as it is.
apt_dir=$cache/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sourceparts"
cat >"$apt_dir/sources.list" <<'EOF'
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian bookworm-updates main
deb-src http://deb.debian.org/debian-security bookworm-security main
EOF
apt_options=(
  -o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o "Dir::Etc::sourceparts=$apt_dir/sourceparts"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
  -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache=" -o "Acquire::Retries=3"
)
online=true
if ! timeout 300 apt-get "${apt_options[@]}" -qq update </dev/null; then
  echo "windows-deps: the source lists cannot be updated; using what the cache holds" >&2
  online=false
fi

# Source versions of a package, newest first.
source_versions() {
  local versions=() v i j
  mapfile -t versions < <(apt-cache "${apt_options[@]}" showsrc "$1" 2>/dev/null |
    awk -v p="$1" '/^Package:/ {ours = ($2 == p)} ours && /^Version:/ {print $2}' | sort -u)
  for ((i = 0; i < ${#versions[@]}; i++)); do
    for ((j = i + 1; j < ${#versions[@]}; j++)); do
      if dpkg --compare-versions "${versions[j]}" gt "${versions[i]}"; then
        v=${versions[i]}; versions[i]=${versions[j]}; versions[j]=$v
      fi
    done
  done
  printf '%s\n' "${versions[@]}"
}

is_built() {  # package prefix
  [[ -f $2/.orvalia-recipe && $(cat "$2/.orvalia-recipe") == "${recipes[$1]}" ]]
}

# Runs a build step with its output in a log, shown when the step fails.
logged() {  # log command...
  local log=$1
  shift
  "$@" >"$log" 2>&1 || { tail -n 40 "$log" >&2; echo "windows-deps: failed: $*" >&2; return 1; }
}

cmake_build() {  # source prefix [options...]
  local source=$1 prefix=$2
  shift 2
  logged "$source/_configure.log" cmake -S "$source" -B "$source/_build" -G Ninja --toolchain "$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache "$@"
  logged "$source/_build.log" nice -n 10 cmake --build "$source/_build" -j"$jobs"
  logged "$source/_install.log" cmake --install "$source/_build"
}

build_pcre2() {
  cmake_build "$1" "$2" -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_PCRE2_16=OFF -DPCRE2_BUILD_PCRE2_32=OFF \
    -DPCRE2_SUPPORT_UNICODE=ON -DPCRE2_SUPPORT_JIT=ON -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF
  # The pkg-config file leaves out the define that static linking needs on Windows.
  sed -i 's/^Cflags: \(.*\)$/Cflags: \1 -DPCRE2_STATIC/' "$2/lib/pkgconfig/libpcre2-8.pc"
}

build_libsodium() {  # Debian's source has no generated configure; upstream's autogen downloads.
  local source=$1 prefix=$2
  (cd "$source" && logged _autoreconf.log autoreconf -fi)
  (cd "$source" && logged _configure.log ./configure --host="$host" --prefix="$prefix" --disable-shared \
    --enable-static --disable-dependency-tracking CC="ccache $host-gcc-posix")
  logged "$source/_build.log" nice -n 10 make -C "$source" -j"$jobs"
  logged "$source/_install.log" make -C "$source" install
  # Without the define the headers declare every function as imported from a DLL.
  sed -i 's/^Cflags: \(.*\)$/Cflags: \1 -DSODIUM_STATIC/' "$prefix/lib/pkgconfig/libsodium.pc"
}

build_curl() {  # HTTP and HTTPS only, TLS from Schannel, no CA paths of the build machine.
  cmake_build "$1" "$2" -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DHTTP_ONLY=ON -DCURL_USE_SCHANNEL=ON \
    -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF -DCURL_ZLIB=ON \
    -DCURL_DISABLE_LDAP=ON -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DENABLE_MANUAL=OFF
  # Its pkg-config file lacks the static define and lists the compiler's own libraries and zlib's
  # path among the system libraries that a static link needs: name those alone.
  sed -i -e 's/^Cflags: \(.*\)$/Cflags: \1 -DCURL_STATICLIB/' -e 's/^Libs: .*$/Libs: -L${libdir} -lcurl/' \
    -e 's/^Libs.private: .*$/Libs.private: -lws2_32 -lz -lcrypt32 -lbcrypt -ladvapi32/' \
    "$2/lib/pkgconfig/libcurl.pc"
}

build_libzip() {  # deflate through Debian's mingw zlib; no other codec, no crypto backend
  cmake_build "$1" "$2" -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_COMMONCRYPTO=OFF \
    -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
}

build_libxml2() {  # the parser and tree alone: the unit tests check toast documents with it
  cmake_build "$1" "$2" -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ZLIB=OFF \
    -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_TESTS=OFF -DLIBXML2_WITH_HTTP=OFF \
    -DLIBXML2_WITH_FTP=OFF -DLIBXML2_WITH_MODULES=OFF
}

# Fetches one version's source, patches applied, into a new folder; fails when it cannot.
fetch() {  # package version folder
  (cd "$3" && timeout 600 apt-get "${apt_options[@]}" -qq source "$1=$2" </dev/null >"$3/fetch.log" 2>&1)
}

# Builds and installs the fetched source. The prefix is installed in place (its files name it), and
# counts as built only once its recipe stamp is written, last.
build() {  # package version work prefix
  local package=$1 version=$2 work=$3 prefix=$4 source
  source=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  echo "windows-deps: building $package $version"
  rm -rf "$prefix"
  "build_$package" "$source" "$prefix"
  echo "${recipes[$package]}" >"$prefix/.orvalia-recipe"
}

prefixes=()
for package in "${packages[@]}"; do
  chosen=
  if $online; then
    while read -r version; do
      [[ -n $version ]] || continue
      prefix=$cache/$package-$version
      if is_built "$package" "$prefix"; then chosen=$prefix; break; fi
      work=$(mktemp -d "$cache/.work-XXXXXX")
      if fetch "$package" "$version" "$work"; then
        build "$package" "$version" "$work" "$prefix"
        rm -rf "$work"
        chosen=$prefix
        break
      fi
      echo "windows-deps: cannot fetch the source of $package $version" >&2
      rm -rf "$work"
    done < <(source_versions "$package")
  fi
  if [[ -z $chosen ]]; then  # offline, or nothing fetchable: the newest prefix already built
    for prefix in $(ls -d "$cache/$package"-[0-9]* 2>/dev/null | sort -r -V); do
      if is_built "$package" "$prefix"; then chosen=$prefix; break; fi
    done
  fi
  if [[ -z $chosen ]]; then
    echo "windows-deps: no source of $package could be fetched or found in $cache" >&2
    exit 1
  fi
  echo "windows-deps: $package from $chosen"
  prefixes+=("$chosen")
done

{
  echo "# Written by scripts/windows-deps.sh: the prefixes of the Windows build's libraries."
  echo "set(ORVALIA_WINDOWS_PREFIXES \"$(IFS=';'; echo "${prefixes[*]}")\")"
} >"$output"
