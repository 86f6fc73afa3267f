#!/usr/bin/env bash
# Static libraries for the Windows cross-build, built from Debian source
# packages with Debian's mingw-w64 toolchain, because Debian ships no mingw
# form of them (zlib it does: libz-mingw-w64-dev).
#
#   scripts/windows-deps.sh PREFIX
#
# Leaves headers, static libraries and pkg-config files in PREFIX.
#
# Building them takes minutes, so the result is kept once per machine, in
#   ${KSX_CACHE_DIR:-~/.cache/kestrelix}/windows-deps/<key>/
# and every clone copies it into its own PREFIX. <key> is a digest of all the
# result depends on: this script, the toolchain file, the versions of the
# source packages the index offers and those of the installed compilers and
# build tools. A changed input is a new key and so a new build; nothing is
# ever patched in place.
#
# An entry is only ever whole or absent: it is built in a temporary folder
# beside the others, gets MANIFEST (size and SHA-256 of every file) and then,
# last, COMPLETE (the key and the manifest's digest), and is renamed into
# place. Every use checks the entry against its manifest first; one that
# fails (truncated, partly deleted, no marker) is thrown away and rebuilt.
# The copy in PREFIX carries the same two files and is checked the same way.
#
# KSX_WINDOWS_DEPS_BUILD, when set, names a program run as `PROG DIR` in
# place of the library builds; the cache's own test fills DIR with a few
# small files through it.
set -euo pipefail

PREFIX=$(realpath -m "${1:?usage: $0 PREFIX}")
HERE=$(realpath "$(dirname "$0")")
SELF=$HERE/$(basename "$0")
TOOLCHAIN=$(realpath "$HERE/../cmake/mingw-w64.cmake")
HOST=x86_64-w64-mingw32
JOBS=${JOBS:-2}
CACHE=${KSX_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrelix}/windows-deps

# What a build reads besides this script and the toolchain file: the
# Debian source packages it unpacks, and the installed packages whose
# compilers, tools, headers and libraries go into the result.
SOURCE_PACKAGES=(cpp-httplib expat curl libxcrypt libarchive googletest)
TOOL_PACKAGES=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-x86-64-dev libz-mingw-w64-dev nlohmann-json3-dev cmake make autoconf automake libtool)

log() { printf '[windows-deps] %s\n' "$*" >&2; }
die() { log "$*"; exit 1; }

# The source index is the machine's: changing it needs root.
SUDO=$([ "$(id -u)" -eq 0 ] || echo sudo)

# apt-get source and apt-cache showsrc need a deb-src line for each deb
# line of the machine's sources file; written once, in the same deb822 form.
ensure_source_index() {
  apt-cache showsrc zlib >/dev/null 2>&1 && return
  local list=/etc/apt/sources.list.d/debian.sources
  local src=/etc/apt/sources.list.d/debian-src.sources
  if [ ! -f "$src" ]; then
    log "adding deb-src entries ($src)"
    sed 's/^Types: deb$/Types: deb-src/' "$list" | $SUDO tee "$src" >/dev/null
  fi
  $SUDO apt-get update -qq
  apt-cache showsrc zlib >/dev/null 2>&1 || die "apt-cache showsrc still finds no source packages"
}

# ---------------------------------------------------------------- the key

key_inputs() {
  local pkg versions
  echo "script $(sha256sum <"$SELF" | cut -c1-64)"
  echo "toolchain $(sha256sum <"$TOOLCHAIN" | cut -c1-64)"
  for pkg in "${SOURCE_PACKAGES[@]}"; do
    versions=$(apt-cache showsrc "$pkg" | sed -n 's/^Version: //p' | sort -uV | paste -sd' ')
    [ -n "$versions" ] || die "the source index has no package $pkg"
    echo "source $pkg $versions"
  done
  # Fails for a package that is not installed: make deps installs them all.
  local installed
  installed=$(dpkg-query -W -f='${db:Status-Abbrev}${Package} ${Version}\n' "${TOOL_PACKAGES[@]}") &&
    ! grep -qv '^ii ' <<<"$installed" || die "missing build tools (make deps installs them): $installed"
  sed 's/^ii */installed /' <<<"$installed"
}

# ------------------------------------------------------- manifest, marker

# One line per file: size, SHA-256, path relative to $1, in a fixed order.
# The manifest and the marker themselves are not listed.
manifest_of() {
  local dir=$1 paths sizes digests
  if [ -n "$(find "$dir" ! -type d ! -type f)" ]; then
    log "$dir holds something that is neither a file nor a folder"; return 1
  fi
  paths=$(cd "$dir" && find . -type f ! -path ./MANIFEST ! -path ./COMPLETE -printf '%P\n' | LC_ALL=C sort)
  [ -n "$paths" ] || return 0
  sizes=$(cd "$dir" && xargs -d '\n' stat -c %s <<<"$paths")
  digests=$(cd "$dir" && xargs -d '\n' sha256sum <<<"$paths" | cut -c1-64)
  paste -d' ' <(echo "$sizes") <(echo "$digests") <(echo "$paths")
}

seal() {  # dir key: the manifest, then the marker
  manifest_of "$1" >"$1/MANIFEST"
  printf '%s %s\n' "$2" "$(sha256sum <"$1/MANIFEST" | cut -c1-64)" >"$1/COMPLETE"
}

# Succeeds only for a whole, sealed copy of the build with key $2; says why not.
verify() {  # dir key
  local dir=$1 key=$2 marker
  [ -d "$dir" ] || { echo "absent"; return 1; }
  [ -f "$dir/COMPLETE" ] || { echo "no completion marker"; return 1; }
  [ -f "$dir/MANIFEST" ] || { echo "no manifest"; return 1; }
  marker=$(cat "$dir/COMPLETE")
  [ "${marker%% *}" = "$key" ] || { echo "built for another key"; return 1; }
  [ "${marker#* }" = "$(sha256sum <"$dir/MANIFEST" | cut -c1-64)" ] || { echo "the manifest was changed"; return 1; }
  local now
  now=$(manifest_of "$dir") || { echo "unreadable"; return 1; }
  if [ "$now" != "$(cat "$dir/MANIFEST")" ]; then
    echo "files differ from the manifest: $(diff <(cat "$dir/MANIFEST") <(echo "$now") | grep -c '^[<>]') lines"
    return 1
  fi
}

# ------------------------------------------------------------- the build

# Sources are unpacked and built under $WORK; the libraries are installed
# into $DEST, the temporary folder that becomes the cache entry.

# Unpacks the newest version of source package $1 that the mirror can
# deliver (the security suite's index may name a version it lacks) and
# prints the unpacked directory.
fetch_source() {
  local pkg=$1 dest=$WORK/$1 version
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
    -DCMAKE_INSTALL_PREFIX="$DEST" -DBUILD_SHARED_LIBS=OFF \
    -DZLIB_LIBRARY=/usr/$HOST/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$HOST/include "$@" >"$build.log" 2>&1
  cmake --build "$build" -j "$JOBS" >>"$build.log" 2>&1
  cmake --install "$build" >>"$build.log" 2>&1
}

build_step() {  # name function
  local name=$1 start=$SECONDS
  log "$name: building"
  "$2" || die "$name failed; see the logs under $WORK"
  log "$name: $((SECONDS - start)) s"
}

build_httplib() {  # the single-header form; Debian's own package splits it
  local dir; dir=$(fetch_source cpp-httplib)
  install -D -m 0644 "$dir/httplib.h" "$DEST/include/httplib.h"
}

build_json() {  # header-only and the same on every system: Debian's own package
  mkdir -p "$DEST/include"
  cp -r /usr/include/nlohmann "$DEST/include/"
}

build_expat() {
  local dir; dir=$(fetch_source expat)
  [ -f "$dir/CMakeLists.txt" ] || dir=$dir/expat
  # Debian's patches test "#if XML_DTD == 1"; CMake's bare #cmakedefine would define it empty.
  sed -i -E 's/^#cmakedefine (XML_DTD|XML_NS)$/#cmakedefine \1 1/' "$dir/expat_config.h.cmake"
  cmake_install "$dir" "$WORK/expat-build" -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF \
    -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF
}

build_curl() {  # HTTP(S) only, TLS through Windows' own Schannel
  local dir; dir=$(fetch_source curl)
  cmake_install "$dir" "$WORK/curl-build" -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
    -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF \
    -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DCURL_ZLIB=ON -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON \
    -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF
}

build_libxcrypt() {  # only the bcrypt family is used
  local dir; dir=$(fetch_source libxcrypt)
  local build=$WORK/libxcrypt-build
  (cd "$dir" && [ -x configure ] || ./autogen.sh) >"$build.log" 2>&1
  mkdir -p "$build"
  (cd "$build" && "$dir/configure" --host=$HOST --prefix="$DEST" --enable-hashes=bcrypt \
      --enable-obsolete-api=no --disable-shared --enable-static --disable-werror \
    && make -j "$JOBS" && make install) >>"$build.log" 2>&1
}

# Only the static library is built: the shared one's import library would
# otherwise be what "-larchive" finds. Reading tar, gzip (through zlib) and
# zip needs no other compressor, crypto or XML library.
build_libarchive() {
  local dir; dir=$(fetch_source libarchive)
  local build=$WORK/libarchive-build
  cmake -S "$dir" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$DEST" -DZLIB_LIBRARY=/usr/$HOST/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$HOST/include \
    -DENABLE_ZLIB=ON -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF -DENABLE_CNG=OFF \
    -DENABLE_LIBB2=OFF -DENABLE_LZ4=OFF -DENABLE_LZO=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_BZip2=OFF \
    -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DPOSIX_REGEX_LIB=NONE -DENABLE_ICONV=OFF \
    -DENABLE_ACL=OFF -DENABLE_XATTR=OFF -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_TEST=OFF \
    >"$build.log" 2>&1
  cmake --build "$build" -j "$JOBS" --target archive_static >>"$build.log" 2>&1
  install -D -m 0644 -t "$DEST/include" "$dir/libarchive/archive.h" "$dir/libarchive/archive_entry.h"
  install -D -m 0644 "$build/libarchive/libarchive_static.a" "$DEST/lib/libarchive.a"
  install -D -m 0644 "$build/build/pkgconfig/libarchive.pc" "$DEST/lib/pkgconfig/libarchive.pc"
}

build_googletest() {
  local dir; dir=$(fetch_source googletest)
  cmake_install "$dir" "$WORK/googletest-build" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

build_libraries() {
  ensure_source_index
  build_step httplib build_httplib
  build_step json build_json
  build_step expat build_expat
  build_step curl build_curl
  build_step libxcrypt build_libxcrypt
  build_step libarchive build_libarchive
  build_step googletest build_googletest
}

# The entry is built in one folder and used from others, so nothing in it
# may name the folder it was built in: pkg-config files find their prefix
# through ${pcfiledir}; libtool's archives and curl-config, which nothing
# here reads, go; anything else that still names it stops the build. Links
# (libcrypt.pc) become copies of what they point to, so that the manifest
# and every copy hold plain files only.
make_relocatable() {  # dir
  local dir=$1 pc rel left link target
  while IFS= read -r link; do
    target=$(realpath -e "$link") || die "$link points nowhere"
    case $target in "$dir"/*) ;; *) die "$link points outside the build: $target" ;; esac
    cp --remove-destination "$target" "$link"
  done < <(find "$dir" -type l)
  find "$dir" -name '*.la' -type f -delete
  rm -rf "$dir/bin"
  while IFS= read -r pc; do
    rel=$(realpath --relative-to="$(dirname "$pc")" "$dir")
    sed -i "s|$dir|\${pcfiledir}/$rel|g" "$pc"
  done < <(find "$dir" -name '*.pc' -type f)
  left=$(grep -rlF "$dir" "$dir" || true)
  [ -z "$left" ] || die "these files name the folder they were built in: $left"
}

# Builds the entry for $KEY into a temporary folder and renames it into
# place. Runs under the key's lock.
build_entry() {
  local start=$SECONDS
  DEST=$CACHE/.building-$KEY-$$
  WORK=$CACHE/.work-$KEY-$$
  rm -rf "$DEST" "$WORK"
  mkdir -p "$DEST" "$WORK"
  if [ -n "${KSX_WINDOWS_DEPS_BUILD:-}" ]; then
    "$KSX_WINDOWS_DEPS_BUILD" "$DEST" || die "$KSX_WINDOWS_DEPS_BUILD failed"
  else
    build_libraries
  fi
  make_relocatable "$DEST"
  seal "$DEST" "$KEY"
  # rename(2) of a folder never merges: the entry appears whole or not at all.
  mv -T "$DEST" "$ENTRY"
  rm -rf "$WORK"
  log "built $ENTRY in $((SECONDS - start)) s"
}

# Folders of builds whose process is gone: never sealed, never used.
remove_abandoned() {
  local dir pid
  for dir in "$CACHE"/.building-* "$CACHE"/.work-* "$CACHE"/.stale-*; do
    [ -e "$dir" ] || continue
    pid=${dir##*-}
    if ! kill -0 "$pid" 2>/dev/null; then rm -rf "$dir"; fi
  done
}

# ------------------------------------------------------------------ main

# A half-built entry or copy never outlives the run that made it; the
# sources and logs of a failed build stay until the next run.
DEST= new=
trap 'rm -rf ${DEST:+"$DEST"} ${new:+"$new"}' EXIT

ensure_source_index
KEY=$(key_inputs | sha256sum | cut -c1-32)
ENTRY=$CACHE/$KEY

if why=$(verify "$PREFIX" "$KEY"); then
  log "$PREFIX is up to date (key $KEY)"
  exit 0
fi
# PREFIX is replaced whole below: only a folder that this script made (or
# the older unsealed layout with its stamps/) may be replaced.
if [ -e "$PREFIX" ] && [ -n "$(ls -A "$PREFIX")" ] && [ ! -f "$PREFIX/MANIFEST" ] && [ ! -d "$PREFIX/stamps" ]; then
  die "$PREFIX is not empty and was not made by this script; not replacing it"
fi

mkdir -p "$CACHE"
exec 9>"$CACHE/.lock-$KEY"
flock 9  # another clone building the same key: wait for it and use its entry
remove_abandoned
if why=$(verify "$ENTRY" "$KEY"); then
  log "using the cached build $ENTRY"
else
  if [ -e "$ENTRY" ]; then
    log "the cached build $ENTRY is damaged ($why); building it again"
    mv -T "$ENTRY" "$CACHE/.stale-$KEY-$$"
    rm -rf "$CACHE/.stale-$KEY-$$"
  else
    log "no cached build for key $KEY; building it"
  fi
  build_entry
fi
touch "$ENTRY"  # when it was last used

# The copy gets fresh times, so that make rebuilds whatever includes a header
# that changed with the key; it is checked before it replaces PREFIX.
new=$PREFIX.new-$$
mkdir -p "$(dirname "$PREFIX")"
cp -r "$ENTRY" "$new"
flock -u 9
why=$(verify "$new" "$KEY") || { rm -rf "$new"; die "the copy of $ENTRY in $new is not whole ($why)"; }
if [ -e "$PREFIX" ]; then
  mv -T "$PREFIX" "$PREFIX.old-$$"
  rm -rf "$PREFIX.old-$$"
fi
mv -T "$new" "$PREFIX"
log "$PREFIX: copied from $ENTRY"

# Entries unused for a month go.
find "$CACHE" -mindepth 1 -maxdepth 1 -type d -regex '.*/[0-9a-f]+' -mtime +30 -exec rm -rf {} + || true
