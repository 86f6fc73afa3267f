#!/usr/bin/env bash
# Runs the Windows build's unit tests under Wine through ctest.
#
#   scripts/windows-tests.sh BUILD_DIR [CTEST_ARGS...]
#
# The Wine prefix is kept in BUILD_DIR/wine. Wine's service processes
# inherit the standard handles of the program that started them and keep
# them until wineserver exits; ctest reads each test through a pipe and
# would wait for those. So wineserver and the services are started first,
# with their output in a file, and stay up (persistent) until the end.
set -euo pipefail

BUILD=$(realpath "${1:?usage: $0 BUILD_DIR [CTEST_ARGS...]}")
shift
for tool in wine wineserver wineboot; do
  command -v "$tool" >/dev/null || { echo "windows tests: no $tool; make deps installs it" >&2; exit 1; }
done
export WINEPREFIX=$BUILD/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

mkdir -p "$WINEPREFIX"
trap 'wineserver -k 2>/dev/null || true' EXIT
wineserver -p
wineboot -i >"$BUILD/wineboot.log" 2>&1 </dev/null
ctest --test-dir "$BUILD" --output-on-failure -j 2 --timeout 300 "$@"
