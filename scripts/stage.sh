#!/usr/bin/env bash
# Times the stages of `make test`.
#
#   scripts/stage.sh LOG NAME COMMAND...   runs COMMAND as stage NAME and adds
#                                          its time to LOG
#   scripts/stage.sh LOG --report          prints the times in LOG
#
# A stage that fails prints the table so far before make stops, so a failed
# run also shows where its time went.
set -uo pipefail

LOG=${1:?usage: $0 LOG NAME COMMAND... | $0 LOG --report}
shift

report() {
  [ -f "$LOG" ] || return 0
  awk -F'\t' '
    { printf "  %-18s %8.1f s%s\n", $1, $2, $3 == "" ? "" : "  " $3; total += $2 }
    END { printf "  %-18s %8.1f s\n", "total", total }' "$LOG"
}

if [ "${1:-}" = --report ]; then
  echo "Stage times:"
  report
  exit 0
fi

NAME=${1:?usage: $0 LOG NAME COMMAND...}
shift
[ $# -gt 0 ] || { echo "$0: no command for stage $NAME" >&2; exit 2; }
mkdir -p "$(dirname "$LOG")"
echo "=== $NAME"
start=$(date +%s%N)
"$@"
status=$?
seconds=$(awk -v ns=$(( $(date +%s%N) - start )) 'BEGIN { printf "%.1f", ns / 1e9 }')
if [ "$status" -eq 0 ]; then
  printf '%s\t%s\t\n' "$NAME" "$seconds" >>"$LOG"
else
  printf '%s\t%s\tFAILED (exit %s)\n' "$NAME" "$seconds" "$status" >>"$LOG"
  echo "Stage times (stopped at $NAME):"
  report
fi
exit "$status"
