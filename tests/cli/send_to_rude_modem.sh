#!/usr/bin/env bash
# velmo-cli send in every mode to a simulator that behaves like a real modem:
# echo on, unsolicited lines at random moments (also inside transactions).
# Then a port that never stops talking: a report ends with a clear error.
set -u
cli=$1
simmodem=$2
. "$(dirname "$0")/simulator.sh"

start_simulator --record "$work/sent.jsonl" --urc-every 50

long=$(printf 'Twelve words to make a text that needs more than one part. %.0s' $(seq 6))
send() { "$cli" send COM400 "$@" --fast >/dev/null || fail "send $* failed"; }
send +447700900101 "PDU mode: 5€ [net], ΔΣΩ"
send +447700900102 "PDU, byte-wise channel" --direct
send +447700900103 "Text mode: 5€ [net], ΔΣΩ, mail@example.com" --text-mode
send +447700900104 "Text, byte-wise channel" --text-mode --direct
send +447700900105 "Текст в юникоде" --text-mode --unicode
send +447700900106 "Текст, побайтно" --text-mode --unicode --direct
send +447700900107 "Flash in PDU mode" --flash
send +447700900108 "Via a custom centre" --text-mode --smsc +441111111111
send +447700900109 "$long"
send +447700900110 "$long" --text-mode --direct

/usr/bin/python3 - "$work/sent.jsonl" "$long" <<'PY' || fail "the modem did not get what was sent"
import json, sys, time
path, long_text = sys.argv[1], sys.argv[2]
expected = {
    "+447700900101": "PDU mode: 5€ [net], ΔΣΩ",
    "+447700900102": "PDU, byte-wise channel",
    "+447700900103": "Text mode: 5€ [net], ΔΣΩ, mail@example.com",
    "+447700900104": "Text, byte-wise channel",
    "+447700900105": "Текст в юникоде",
    "+447700900106": "Текст, побайтно",
    "+447700900107": "Flash in PDU mode",
    "+447700900108": "Via a custom centre",
    "+447700900109": long_text,
    "+447700900110": long_text,
}
for _ in range(100):
    rows = [json.loads(line) for line in open(path, encoding="utf-8")]
    got = {}
    for row in rows:
        parts = got.setdefault(row["destination"], [])
        parts.append((row["index"], len(parts), row["text"]))  # text mode: in the order sent
    if all(d in got for d in expected):
        break
    time.sleep(0.05)
for dest, text in expected.items():
    parts = got.get(dest)
    assert parts, "nothing for " + dest
    joined = "".join(t for _, _, t in sorted(parts))
    assert joined == text, (dest, joined, text)
flash = [r for r in rows if r["destination"] == "+447700900107"]
assert flash[0]["flash"], flash
custom = [r for r in rows if r["destination"] == "+447700900108"]
assert custom[0]["serviceCentre"] == "+441111111111", custom
PY
# The custom centre was put back.
"$cli" report COM400 | grep -q '^Default SMSC No. :+447785016005' || fail "the modem's own service centre is not back"

# A network that answers late: the message still counts as sent.
kill "$sim_pid"; wait "$sim_pid" 2>/dev/null; sim_pid=
start_simulator --verdict-ms 300 --urc-every 50
send +447700900111 "Late verdict, PDU"
send +447700900112 "Late verdict, text" --text-mode --direct

# A port that never stops talking (a GPS or diagnostic port).
kill "$sim_pid"; wait "$sim_pid" 2>/dev/null; sim_pid=
start_simulator --chatty
err=$(timeout 20 "$cli" report COM400 --deadline 500 2>&1 >/dev/null)
status=$?
[ "$status" = 1 ] || fail "report on a chatty port exited $status: $err"
# Given up on at once, when "AT" gets no final result, not at the read deadline.
echo "$err" | grep -q 'COM400: The port kept talking without answering "AT": it is not a modem.s command port.' \
  || fail "error does not say the port kept talking: $err"
exit 0
