#!/usr/bin/env bash
# "velmo --demo" starts, prepares its data folder and keeps running until ended.
set -u
velmo=$1
home=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$home"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

VELMO_HOME="$home" QT_QPA_PLATFORM=offscreen "$velmo" --demo >"$home/out" 2>&1 &
pid=$!
for _ in $(seq 100); do
  [ -f "$home/VELMO_DATA/Exclusion/ExListIndex.kavri" ] && break
  sleep 0.05
done
[ -f "$home/VELMO_DATA/Exclusion/ExListIndex.kavri" ] || fail "no data folder: $(cat "$home/out")"
[ "$(od -An -tx1 "$home/VELMO_DATA/SentItem.kavri" | tr -d ' \n')" = "fffe" ] || fail "SentItem.kavri is not an empty Unicode store"
sleep 0.3
kill -0 "$pid" 2>/dev/null || fail "velmo ended by itself: $(cat "$home/out")"
