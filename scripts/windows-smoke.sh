#!/usr/bin/env bash
# The Windows build's smoke run under Wine, as a user would meet it: the
# .exe alone in a folder with a Chinese name, a fresh Wine prefix, no
# display. Checks the launch line, the API with the launch token, the
# embedded page, a password login over the LAN address (which also turns
# the legacy password hash into bcrypt), and a clean exit that leaves
# config.json beside the .exe.
#
#   scripts/windows-smoke.sh KESTRELIX_EXE [LINUX_KESTRELIX]
#
# With a Linux build as well, prints both start-up times from the same run.
# Wine's output is read only from files: its service processes keep any
# pipe open until wineserver exits.
set -euo pipefail

EXE=$(realpath "${1:?usage: $0 KESTRELIX_EXE [LINUX_KESTRELIX]}")
LINUX_BIN=${2:+$(realpath "$2")}
for tool in wine wineserver wineboot curl hostname; do
  command -v "$tool" >/dev/null || { echo "windows smoke: no $tool; make deps installs it" >&2; exit 1; }
done
WORK=$(mktemp -d /tmp/ksx-wine.XXXXXX)
export WINEPREFIX=$WORK/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
PID=

cleanup() {
  [ -n "$PID" ] && kill "$PID" 2>/dev/null
  wineserver -k 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "windows smoke: $*" >&2
  for f in "$WORK"/*.log; do [ -f "$f" ] && { echo "--- $f" >&2; tail -20 "$f" >&2; }; done
  exit 1
}

now_ms() { date +%s%3N; }

# Waits for the launch line in log $1 and prints "PORT TOKEN".
await_launch() {
  local log=$1 line
  for _ in $(seq 600); do
    line=$(grep -ao 'Kestrelix 已启动: http://127\.0\.0\.1:[0-9]*/?token=[0-9a-f]*' "$log" 2>/dev/null | head -1) || true
    if [ -n "$line" ]; then
      sed -E 's#.*:([0-9]+)/\?token=([0-9a-f]+)#\1 \2#' <<<"$line"
      return
    fi
    [ -n "$PID" ] && ! kill -0 "$PID" 2>/dev/null && fail "the program ended before its launch line"
    sleep 0.1
  done
  fail "no launch line within 60 s"
}

lan_address() {
  hostname -I 2>/dev/null | tr ' ' '\n' | grep -E '^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$' | grep -v '^127\.' | head -1
}

APP="$WORK/开服 程序"  # a Chinese name with a space: every path crosses the UTF-16 boundary
mkdir -p "$APP"
cp "$EXE" "$APP/kestrelix.exe"
# A legacy SHA-256 password hash; the first login replaces it with bcrypt.
printf '{"source":"auto","listenLan":true,"accessPasswordHash":"%s"}' \
  "$(printf pw | sha256sum | cut -d' ' -f1)" >"$APP/config.json"

start=$(now_ms)
wineboot -i >"$WORK/wineboot.log" 2>&1 || fail "wineboot failed"
echo "windows smoke: fresh Wine prefix in $(( $(now_ms) - start )) ms"

# The working directory is elsewhere: the data must go beside the .exe.
cd "$WORK"
start=$(now_ms)
wine "$APP/kestrelix.exe" -nogui -port 0 >"$WORK/out.log" 2>"$WORK/err.log" &
PID=$!
launch=$(await_launch "$WORK/err.log") || exit 1
read -r PORT TOKEN <<<"$launch"
echo "windows smoke: kestrelix.exe under Wine started in $(( $(now_ms) - start )) ms"

LOCAL=http://127.0.0.1:$PORT
app=$(curl -fsS -H "X-Token: $TOKEN" "$LOCAL/api/app") || fail "GET /api/app failed"
grep -q '"ok"' <<<"$app" || fail "unexpected /api/app answer: $app"
page=$(curl -fsS "$LOCAL/index.html?token=$TOKEN") || fail "GET /index.html failed"
grep -qi '<html' <<<"$page" || fail "index.html is not the page"

LAN=$(lan_address)
[ -n "$LAN" ] || fail "this machine has no LAN address to log in over"
cookie=$(curl -fsS -D - -o /dev/null -H 'Content-Type: application/json' -d '{"password":"pw"}' \
  "http://$LAN:$PORT/api/login" | tr -d '\r' | sed -n 's/^[Ss]et-[Cc]ookie: \([^;]*\).*/\1/p') ||
  fail "login over $LAN failed"
[ -n "$cookie" ] || fail "login over $LAN gave no session"
curl -fsS -H "Cookie: $cookie" "http://$LAN:$PORT/api/app" >/dev/null || fail "the LAN session is refused"
grep -Eq '"accessPasswordHash": *"\$2b\$' "$APP/config.json" || fail "the password hash was not renewed as bcrypt"
curl -fsS -o /dev/null -H 'Content-Type: application/json' -d '{"password":"pw"}' "http://$LAN:$PORT/api/login" ||
  fail "the bcrypt hash does not accept the password"

curl -fsS -o /dev/null -d '' -H "X-Token: $TOKEN" -H 'Content-Type: application/json' "$LOCAL/api/shutdown" ||
  fail "POST /api/shutdown failed"
code=0
timeout 30 tail --pid="$PID" -f /dev/null || fail "still running 30 s after the shutdown request"
wait "$PID" || code=$?
PID=
[ "$code" -eq 0 ] || fail "exit status $code"
[ -f "$APP/config.json" ] || fail "no config.json beside the .exe"
echo "windows smoke: passed"

if [ -n "$LINUX_BIN" ]; then
  mkdir -p "$WORK/linux" && cd "$WORK/linux"
  start=$(now_ms)
  "$LINUX_BIN" -nogui -port 0 >"$WORK/linux-out.log" 2>"$WORK/linux-err.log" &
  PID=$!
  launch=$(await_launch "$WORK/linux-err.log") || exit 1
  echo "windows smoke: the Linux build started in $(( $(now_ms) - start )) ms"
  kill -INT "$PID"
  wait "$PID" || true
  PID=
fi
