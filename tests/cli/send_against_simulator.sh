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
# Every part as full as its header allows, none without text.
[ "$("$cli" pdu +447700900123 "$(printf 'x%.0s' $(seq 301))" | wc -l)" = 2 ] || fail "301 letters are not 2 PDUs"
[ "$("$cli" pdu +447700900123 "$(printf 'ж%.0s' $(seq 130))" --unicode | wc -l)" = 2 ] \
  || fail "130 Unicode characters are not 2 PDUs"

# Refused before anything is sent: exit status 2 and the reason.
refused() { # what, expected text, command...
  local what=$1 text=$2 err status
  shift 2
  err=$("$@" 2>&1 >/dev/null)
  status=$?
  [ "$status" = 2 ] || fail "$what: exit status $status, not 2 ($err)"
  echo "$err" | grep -qF "$text" || fail "$what: $err"
}
digits1000=$(printf '1%.0s' $(seq 1000))
refused "empty number" "The number is not valid" "$cli" pdu "" hello
refused "1000 digits" "The number is not valid" "$cli" pdu "$digits1000" hello
refused "letters" "The number is not valid" "$cli" pdu 12A4 hello
refused "1000-digit centre" "The service centre number is not valid" "$cli" pdu +447700900123 hello --smsc "$digits1000"
refused "270 parts" "it needs 270 parts, and at most 255" \
  "$cli" pdu +447700900123 "$(head -c 40960 /dev/zero | tr '\0' x)"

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

# A number that would end AT+CMGS="..." early, or a text of 790 parts: refused,
# and the modem takes nothing.
refused "a quote in a text-mode number" "The number is not valid" \
  "$cli" send COM400 "$(printf '+447700900123"\rAT+CMGS="+15559999999')" hi --text-mode --fast
refused "Ctrl-Z in a text-mode number" "The number is not valid" \
  "$cli" send COM400 "$(printf '+4477009\x1a00123')" hi --text-mode --fast
refused "a bad centre" "The service centre number is not valid" \
  "$cli" send COM400 +447700900123 hi --text-mode --smsc '+44"' --fast
refused "120,000 characters" "it needs 790 parts" \
  "$cli" send COM400 +447700900123 "$(head -c 120000 /dev/zero | tr '\0' x)" --fast
[ "$(wc -l <"$work/sent.jsonl")" = 3 ] || fail "a refused message reached the modem: $(tail -n 1 "$work/sent.jsonl")"

"$cli" report COM400 | grep -q '^Default SMSC No. :+' || fail "report has no service centre"
[ "$("$cli" phonebook COM400 | wc -l)" -ge 1 ] || fail "no contacts read"

# A modem that is gone: a clear error and a failure status.
kill "$sim_pid"; wait "$sim_pid" 2>/dev/null; sim_pid=
err=$("$cli" send COM400 +447700900123 "nobody there" --fast 2>&1 >/dev/null) && fail "send to a missing modem succeeded"
echo "$err" | grep -q 'COM400' || fail "error does not name the port: $err"

# A modem that claims 2147483647 used places of 250: the phonebook is read to
# the storage's size and ends.
start_simulator --profile phonebookReportedUsed=2147483647
contacts=$(timeout 60 "$cli" phonebook COM400) || fail "phonebook of a miscounting modem: exit status $?"
[ "$(echo "$contacts" | wc -l)" = 5 ] || fail "phonebook of a miscounting modem: $contacts"
exit 0
