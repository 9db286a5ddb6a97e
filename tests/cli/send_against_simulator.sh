#!/usr/bin/env bash
# velmo-cli pdu/send/report/phonebook against a velmo-simmodem program that
# records what would have gone to the network.
set -u
cli=$1
simmodem=$2
. "$(dirname "$0")/simulator.sh"

# The PDU of a known message, exactly.
out=$("$cli" pdu 9876543210 hello) || fail "pdu exited $?"
[ "$out" = "0011000A81896745230100008F05E8329BFD06 18" ] || fail "pdu printed: $out"
[ "$("$cli" pdu +447700900123 "$(printf 'x%.0s' $(seq 200))" | wc -l)" = 2 ] || fail "200 characters are not 2 PDUs"

start_simulator --record "$work/sent.jsonl"

"$cli" send COM400 +447700900123 "Hello from PDU mode" --fast >/dev/null || fail "PDU send failed"
"$cli" send COM400 07700900124 "Grüße aus dem Textmodus" --text-mode --unicode --fast >/dev/null || fail "text send failed"
"$cli" send COM400 +447700900125 "Direct, byte by byte" --direct --fast >/dev/null || fail "direct send failed"

for _ in $(seq 50); do
  [ "$(wc -l <"$work/sent.jsonl" 2>/dev/null)" -ge 3 ] && break
  sleep 0.05
done
[ "$(wc -l <"$work/sent.jsonl")" = 3 ] || fail "expected 3 recorded messages: $(cat "$work/sent.jsonl")"
check() {
  /usr/bin/python3 - "$work/sent.jsonl" "$@" <<'PY' || exit 1
import json, sys
rows = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
index, mode, dest, text = int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
row = rows[index]
assert row["mode"] == mode, row
assert row["destination"] == dest, row
assert row["text"] == text, row
PY
}
check 0 pdu +447700900123 "Hello from PDU mode" || fail "first record"
check 1 text 07700900124 "Grüße aus dem Textmodus" || fail "second record"
check 2 pdu +447700900125 "Direct, byte by byte" || fail "third record"

"$cli" report COM400 | grep -q '^Default SMSC No. :+' || fail "report has no service centre"
[ "$("$cli" phonebook COM400 | wc -l)" -ge 1 ] || fail "no contacts read"

# A modem that is gone: a clear error and a failure status.
kill "$sim_pid"; wait "$sim_pid" 2>/dev/null; sim_pid=
err=$("$cli" send COM400 +447700900123 "nobody there" --fast 2>&1 >/dev/null) && fail "send to a missing modem succeeded"
echo "$err" | grep -q 'COM400' || fail "error does not name the port: $err"
exit 0
