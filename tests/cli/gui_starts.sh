#!/usr/bin/env bash
# "velmo --demo" starts, prepares its data folder, shows its window and keeps
# running until ended: its demo modem answers after the window is up. The
# trace (--verbose) says when each step is done.
set -u
velmo=$1
cli=$2
home=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$home"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
# wait_for SECONDS COMMAND...: until COMMAND succeeds (false after SECONDS).
wait_for() {
  local until=$((SECONDS + $1)); shift
  until "$@"; do
    [ "$SECONDS" -ge "$until" ] && return 1
    sleep 0.05
  done
}
unset VELMO_TRACE QT_LOGGING_RULES

VELMO_HOME="$home" QT_QPA_PLATFORM=offscreen "$velmo" --demo --verbose >"$home/out" 2>"$home/err" &
pid=$!
wait_for 60 grep -q '^velmo.app: main window shown' "$home/err" || fail "no window: $(cat "$home/out" "$home/err")"
[ -f "$home/VELMO_DATA/Exclusion/ExListIndex.kavri" ] || fail "no data folder: $(cat "$home/err")"
[ "$(od -An -tx1 "$home/VELMO_DATA/SentItem.kavri" | tr -d ' \n')" = "fffe" ] || fail "SentItem.kavri is not an empty Unicode store"
grep -q "^velmo.app: data folder $home/VELMO_DATA\$" "$home/err" || fail "the trace does not name the data folder: $(cat "$home/err")"
modem=$(sed -n 's/^velmo.app: demo modem COM400 on //p' "$home/err")
[ -n "$modem" ] || fail "no demo modem traced: $(cat "$home/err")"
"$cli" at --timeout 2000 "$modem" AT | grep -qx OK || fail "the demo modem does not answer"
kill -0 "$pid" 2>/dev/null || fail "velmo ended by itself: $(cat "$home/out" "$home/err")"
exit 0
