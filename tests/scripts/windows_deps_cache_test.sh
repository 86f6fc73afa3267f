#!/usr/bin/env bash
# The Windows dependency cache of scripts/windows-deps.sh: keying, reuse by
# a second clone, and that a damaged or unfinished entry is rebuilt instead
# of used. The real script runs; only the library build (through
# KSX_WINDOWS_DEPS_BUILD) and the package queries are stand-ins, so that
# the test needs no source index and takes seconds.
#
#   windows_deps_cache_test.sh SCRIPT TOOLCHAIN_FILE
set -euo pipefail

T=$(mktemp -d /tmp/ksx-deps-cache-test.XXXXXX)
trap 'rm -rf "$T"' EXIT
# The script keys on its own text and the toolchain file's: a copy of both
# in the layout it expects, which the test may change.
mkdir -p "$T/tree/scripts" "$T/tree/cmake" "$T/bin"
cp "${1:?usage: $0 SCRIPT TOOLCHAIN_FILE}" "$T/tree/scripts/windows-deps.sh"
cp "${2:?usage: $0 SCRIPT TOOLCHAIN_FILE}" "$T/tree/cmake/mingw-w64.cmake"
SCRIPT=$T/tree/scripts/windows-deps.sh

export KSX_CACHE_DIR=$T/cache
CACHE=$KSX_CACHE_DIR/windows-deps
export BUILDS=$T/builds
: >"$BUILDS"

# apt-cache: every source package at $FAKE_SOURCE_VERSION.
cat >"$T/bin/apt-cache" <<'EOF'
#!/bin/sh
[ "$1" = showsrc ] || { echo "unexpected apt-cache $*" >&2; exit 1; }
printf 'Package: %s\nVersion: %s\n\n' "$2" "${FAKE_SOURCE_VERSION:-1.0-1}"
EOF
# dpkg-query -W -f=FORMAT PKG...: every tool installed at
# $FAKE_TOOL_VERSION, except $FAKE_MISSING_TOOL.
cat >"$T/bin/dpkg-query" <<'EOF'
#!/bin/sh
shift 2
for p in "$@"; do
  if [ "$p" = "$FAKE_MISSING_TOOL" ]; then echo "dpkg-query: no packages found matching $p" >&2; exit 1; fi
  printf 'ii %s %s\n' "$p" "${FAKE_TOOL_VERSION:-12.2.0-1}"
done
EOF
# Nothing may touch the machine's package index.
for tool in apt-get sudo; do
  printf '#!/bin/sh\necho "the test called %s $*" >&2\nexit 1\n' "$tool" >"$T/bin/$tool"
done
# The library build: a header, a 200 kB archive, a pkg-config file and a
# libtool file naming the prefix, as the real ones do. FAKE_BUILD_FAIL
# stops it half way; FAKE_LEAK leaves the prefix in a header.
cat >"$T/bin/fake-build" <<'EOF'
#!/bin/sh
set -e
echo build >>"$BUILDS"
mkdir -p "$1/include/fake" "$1/lib/pkgconfig"
printf '#define FAKE_VERSION "%s"\n' "${FAKE_SOURCE_VERSION:-1.0-1}" >"$1/include/fake/fake.h"
[ -z "$FAKE_BUILD_FAIL" ] || exit 1
yes fake | head -c 200000 >"$1/lib/libfake.a"
cat >"$1/lib/pkgconfig/fake.pc" <<PC
prefix=$1
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: fake
Description: a stand-in library
Version: 1.0
Libs: -L\${libdir} -lfake
Cflags: -I\${includedir}
PC
echo "libdir='$1/lib'" >"$1/lib/libfake.la"
ln -s fake.pc "$1/lib/pkgconfig/fake-alias.pc"
mkdir -p "$1/bin" && echo "prefix=$1" >"$1/bin/fake-config"
[ -z "$FAKE_LEAK" ] || echo "#define FAKE_PREFIX \"$1\"" >"$1/include/fake/config.h"
EOF
chmod +x "$T"/bin/*
export KSX_WINDOWS_DEPS_BUILD=$T/bin/fake-build
export PATH=$T/bin:$PATH

failures=0
check() {  # description command...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
builds() { wc -l <"$BUILDS"; }
deps() {  # prefix: runs the script, its log in $T/log
  "$SCRIPT" "$1" >"$T/log" 2>&1
}
entries() { find "$CACHE" -mindepth 1 -maxdepth 1 -type d -regex '.*/[0-9a-f]+' | wc -l; }
building() { find "$CACHE" -mindepth 1 -maxdepth 1 -name '.building-*' | wc -l; }
entry() { find "$CACHE" -mindepth 1 -maxdepth 1 -type d -regex '.*/[0-9a-f]+' | head -1; }
whole() {  # prefix: every file the build makes, at its size
  [ -f "$1/include/fake/fake.h" ] && [ "$(stat -c %s "$1/lib/libfake.a")" -eq 200000 ] &&
    [ -f "$1/lib/pkgconfig/fake.pc" ]
}

# A first clone builds the entry and gets a copy that pkg-config reads
# from where it is.
A=$T/clone-a/build-win/deps
check "the first clone builds" deps "$A"
check "one build ran" [ "$(builds)" -eq 1 ]
check "the copy is whole" whole "$A"
check "libtool files are dropped" [ ! -e "$A/lib/libfake.la" ]
check "so are the programs" [ ! -e "$A/bin" ]
check "a link becomes a copy" bash -c "[ ! -L '$A/lib/pkgconfig/fake-alias.pc' ] && cmp '$A/lib/pkgconfig/fake-alias.pc' '$A/lib/pkgconfig/fake.pc'"
check "pkg-config finds the headers in the copy" \
  [ "$(realpath "$(PKG_CONFIG_LIBDIR=$A/lib/pkgconfig pkg-config --cflags-only-I fake | sed 's/^-I//; s/ *$//')")" = "$A/include" ]
check "nothing names the folder it was built in" bash -c "! grep -rq '$CACHE/\\.building' '$A' '$CACHE'"
ENTRY=$(entry)
check "the entry is sealed" [ -f "$ENTRY/MANIFEST" ] && [ -f "$ENTRY/COMPLETE" ]

check "a second run keeps the copy" deps "$A"
check "... without building" [ "$(builds)" -eq 1 ]
grep -q 'up to date' "$T/log" || { echo "FAILED: the second run did not say the copy is up to date"; cat "$T/log"; failures=$((failures + 1)); }

# A second clone elsewhere reuses the entry.
B=$T/clone-b/build-win/deps
check "a second clone is served from the cache" deps "$B"
check "... without building" [ "$(builds)" -eq 1 ]
check "... and gets the same files" diff -r "$A" "$B"

# A truncated file in the entry: rebuilt, never copied.
truncate -s 1000 "$ENTRY/lib/libfake.a"
C=$T/clone-c/build-win/deps
check "a clone after a truncated file in the cache succeeds" deps "$C"
check "... by building again" [ "$(builds)" -eq 2 ]
check "... and its copy is whole" whole "$C"
check "... as is the rebuilt entry" whole "$ENTRY"
grep -q 'damaged' "$T/log" || { echo "FAILED: the damage was not reported"; failures=$((failures + 1)); }

# An entry whose build never wrote its marker, and one missing a file.
rm "$ENTRY/COMPLETE"
D=$T/clone-d/build-win/deps
check "an entry without its completion marker is rebuilt" deps "$D"
check "... by building again" [ "$(builds)" -eq 3 ]
check "... into a whole copy" whole "$D"
rm "$ENTRY/include/fake/fake.h"
E=$T/clone-e/build-win/deps
check "an entry missing a file is rebuilt" deps "$E"
check "... by building again" [ "$(builds)" -eq 4 ]
check "... into a whole copy" whole "$E"
echo extra >"$ENTRY/lib/stray.a"
F=$T/clone-f/build-win/deps
check "an entry with a file its manifest lacks is rebuilt" deps "$F"
check "... by building again" [ "$(builds)" -eq 5 ]
check "... without the stray file" [ ! -e "$F/lib/stray.a" ]

# A damaged copy in a clone is replaced from the cache.
truncate -s 0 "$A/lib/libfake.a"
check "a damaged copy is replaced" deps "$A"
check "... from the cache" [ "$(builds)" -eq 5 ]
check "... whole" whole "$A"

# The folder of a build whose process died is neither used nor kept.
sh -c 'exit 0' & dead=$!; wait $dead
key=$(basename "$ENTRY")
mkdir -p "$CACHE/.building-$key-$dead/lib"
echo half >"$CACHE/.building-$key-$dead/lib/libfake.a"
rm -rf "$ENTRY"
G=$T/clone-g/build-win/deps
check "a leftover half-built folder is not taken for the entry" deps "$G"
check "... the entry is built" [ "$(builds)" -eq 6 ]
check "... whole" whole "$G"
check "... and the leftover is gone" [ ! -e "$CACHE/.building-$key-$dead" ]

# A failed build leaves no entry and the clone's copy as it was.
export FAKE_SOURCE_VERSION=2.0-1 FAKE_BUILD_FAIL=1
check "a failing build fails the script" bash -c "! '$SCRIPT' '$A' >'$T/log' 2>&1"
check "... leaves no new entry" [ "$(entries)" -eq 1 ]
check "... nor its half-built folder" [ "$(building)" -eq 0 ]
check "... and the old copy" whole "$A"
unset FAKE_BUILD_FAIL

# New source versions, tools or script text are new keys.
check "a new source version" deps "$A"
check "... is a new build" [ "$(builds)" -eq 8 ]
check "... in a second entry" [ "$(entries)" -eq 2 ]
check "... that the copy holds" grep -q '2.0-1' "$A/include/fake/fake.h"
export FAKE_TOOL_VERSION=12.2.0-2
check "a new compiler" deps "$A"
check "... is a new build" [ "$(builds)" -eq 9 ]
echo '# changed' >>"$SCRIPT"
check "a changed script" deps "$A"
check "... is a new build" [ "$(builds)" -eq 10 ]
check "... and a run after it reuses that" deps "$B"
check "... without building" [ "$(builds)" -eq 10 ]

# Failing, not skipping.
check "a missing build tool fails the script" bash -c "! FAKE_MISSING_TOOL=cmake '$SCRIPT' '$T/clone-h' >'$T/log' 2>&1"
check "... and says what is missing" grep -q 'make deps' "$T/log"
check "a build that leaves its folder's path behind fails" bash -c "! FAKE_LEAK=1 FAKE_SOURCE_VERSION=3 '$SCRIPT' '$T/clone-i' >'$T/log' 2>&1"
check "... naming the file" grep -q 'config.h' "$T/log"
check "... and leaves no entry" [ "$(entries)" -eq 4 ]
mkdir -p "$T/foreign" && echo mine >"$T/foreign/keep"
check "a folder the script did not make is not replaced" bash -c "! '$SCRIPT' '$T/foreign' >'$T/log' 2>&1"
check "... and keeps its files" [ "$(cat "$T/foreign/keep")" = mine ]

if [ "$failures" -ne 0 ]; then
  echo "--- last log"; cat "$T/log"
  echo "windows deps cache: $failures checks failed"
  exit 1
fi
echo "windows deps cache: all checks passed"
