#!/usr/bin/env bash
# Static libraries for the Windows cross-build, built from Debian source
# packages with Debian's mingw-w64 toolchain, because Debian ships no mingw
# form of them (zlib it does: libz-mingw-w64-dev).
#
#   scripts/windows-deps.sh PREFIX
#
# Installs headers, static libraries and pkg-config files into PREFIX.
# Each library leaves PREFIX/stamps/<name> when it is installed and is
# skipped on later runs; sources are unpacked into PREFIX/src.
set -euo pipefail

PREFIX=$(realpath -m "${1:?usage: $0 PREFIX}")
HOST=x86_64-w64-mingw32
TOOLCHAIN=$(realpath "$(dirname "$0")/../cmake/mingw-w64.cmake")
JOBS=${JOBS:-2}
SRC=$PREFIX/src
STAMPS=$PREFIX/stamps
mkdir -p "$SRC" "$STAMPS" "$PREFIX/include" "$PREFIX/lib"

log() { printf '[windows-deps] %s\n' "$*" >&2; }

# The source index is the machine's: changing it needs root.
SUDO=$([ "$(id -u)" -eq 0 ] || echo sudo)

# apt-get source needs a deb-src line for each deb line of the machine's
# sources file; written once, in the same deb822 form.
ensure_source_index() {
  local list=/etc/apt/sources.list.d/debian.sources
  local src=/etc/apt/sources.list.d/debian-src.sources
  if [ ! -f "$src" ]; then
    log "adding deb-src entries ($src)"
    sed 's/^Types: deb$/Types: deb-src/' "$list" | $SUDO tee "$src" >/dev/null
    $SUDO apt-get update -qq
  elif ! apt-cache showsrc zlib >/dev/null 2>&1; then
    $SUDO apt-get update -qq
  fi
}

# Unpacks the newest version of source package $1 that the mirror can
# deliver (the security suite's index may name a version it lacks) and
# prints the unpacked directory.
fetch_source() {
  local pkg=$1 dest=$SRC/$1 version
  if [ -d "$dest" ] && [ -n "$(ls -d "$dest"/*/ 2>/dev/null)" ]; then
    ls -d "$dest"/*/ | head -1
    return
  fi
  ensure_source_index
  rm -rf "$dest" && mkdir -p "$dest"
  for version in $(apt-cache showsrc "$pkg" | sed -n 's/^Version: //p' | sort -urV); do
    if (cd "$dest" && apt-get source -qq "$pkg=$version" >/dev/null 2>"$dest/apt.log"); then
      ls -d "$dest"/*/ | head -1
      return
    fi
    log "$pkg $version not available, trying an older version"
    find "$dest" -mindepth 1 -maxdepth 1 ! -name apt.log -exec rm -rf {} +
  done
  log "no version of $pkg could be fetched"; cat "$dest/apt.log" >&2
  return 1
}

# zlib is named by its static archive: CMake's FindZLIB would pick the DLL's
# import library, and the pkg-config files would then ask for zlib1.dll.
cmake_install() {  # source-dir build-dir cmake-args...
  local src=$1 build=$2; shift 2
  cmake -S "$src" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF \
    -DZLIB_LIBRARY=/usr/$HOST/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$HOST/include "$@" >"$build.log" 2>&1
  cmake --build "$build" -j "$JOBS" >>"$build.log" 2>&1
  cmake --install "$build" >>"$build.log" 2>&1
}

build_step() {  # name function
  local name=$1 start=$SECONDS
  if [ -f "$STAMPS/$name" ]; then log "$name: cached"; return; fi
  log "$name: building"
  "$2" || { log "$name failed; see the logs under $SRC"; exit 1; }
  touch "$STAMPS/$name"
  log "$name: $((SECONDS - start)) s"
}

build_httplib() {  # the single-header form; Debian's own package splits it
  local dir; dir=$(fetch_source cpp-httplib)
  install -m 0644 "$dir/httplib.h" "$PREFIX/include/httplib.h"
}

build_json() {  # header-only and the same on every system: Debian's own package
  cp -r /usr/include/nlohmann "$PREFIX/include/"
}

build_expat() {
  local dir; dir=$(fetch_source expat)
  [ -f "$dir/CMakeLists.txt" ] || dir=$dir/expat
  # Debian's patches test "#if XML_DTD == 1"; CMake's bare #cmakedefine would define it empty.
  sed -i -E 's/^#cmakedefine (XML_DTD|XML_NS)$/#cmakedefine \1 1/' "$dir/expat_config.h.cmake"
  cmake_install "$dir" "$SRC/expat-build" -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF \
    -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF
}

build_curl() {  # HTTP(S) only, TLS through Windows' own Schannel
  local dir; dir=$(fetch_source curl)
  cmake_install "$dir" "$SRC/curl-build" -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
    -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF \
    -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DCURL_ZLIB=ON -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON \
    -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF
}

build_libxcrypt() {  # only the bcrypt family is used
  local dir; dir=$(fetch_source libxcrypt)
  local build=$SRC/libxcrypt-build
  (cd "$dir" && [ -x configure ] || ./autogen.sh) >"$build.log" 2>&1
  mkdir -p "$build"
  (cd "$build" && "$dir/configure" --host=$HOST --prefix="$PREFIX" --enable-hashes=bcrypt \
      --enable-obsolete-api=no --disable-shared --enable-static --disable-werror \
    && make -j "$JOBS" && make install) >>"$build.log" 2>&1
}

# Only the static library is built: the shared one's import library would
# otherwise be what "-larchive" finds. Reading tar, gzip (through zlib) and
# zip needs no other compressor, crypto or XML library.
build_libarchive() {
  local dir; dir=$(fetch_source libarchive)
  local build=$SRC/libarchive-build
  cmake -S "$dir" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DZLIB_LIBRARY=/usr/$HOST/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$HOST/include \
    -DENABLE_ZLIB=ON -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF -DENABLE_CNG=OFF \
    -DENABLE_LIBB2=OFF -DENABLE_LZ4=OFF -DENABLE_LZO=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_BZip2=OFF \
    -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DPOSIX_REGEX_LIB=NONE -DENABLE_ICONV=OFF \
    -DENABLE_ACL=OFF -DENABLE_XATTR=OFF -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_TEST=OFF \
    >"$build.log" 2>&1
  cmake --build "$build" -j "$JOBS" --target archive_static >>"$build.log" 2>&1
  install -m 0644 "$dir/libarchive/archive.h" "$dir/libarchive/archive_entry.h" "$PREFIX/include/"
  install -m 0644 "$build/libarchive/libarchive_static.a" "$PREFIX/lib/libarchive.a"
  install -D -m 0644 "$build/build/pkgconfig/libarchive.pc" "$PREFIX/lib/pkgconfig/libarchive.pc"
}

build_googletest() {
  local dir; dir=$(fetch_source googletest)
  cmake_install "$dir" "$SRC/googletest-build" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

build_step httplib build_httplib
build_step json build_json
build_step expat build_expat
build_step curl build_curl
build_step libxcrypt build_libxcrypt
build_step libarchive build_libarchive
build_step googletest build_googletest
