#!/usr/bin/env bash
# velmo-cli send-list: whole jobs through two velmo-simmodem programs that
# record what would have gone to the network.
set -u
cli=$1
simmodem=$2
py=/usr/bin/python3
export PYTHONIOENCODING=utf-8
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
export VELMO_HOME=$work/home
mkdir -p "$VELMO_HOME"
store=$VELMO_HOME/VELMO_DATA/SentItem.kavri

# start_modems RUN [options of the first modem...]: two modems, COM400 and COM401,
# echoing and putting unsolicited lines on the line as real ones do.
start_modems() {
  local run=$1; shift
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  pids=()
  # A restarted modem's output starts afresh: the old "serving" must not be
  # taken for the new one's.
  rm -f "$work"/sim[01].out "$work"/sim[01].err
  for i in 0 1; do
    local extra=() quiet=--quiet
    [ "$i" = 0 ] && extra=("$@")
    [ "$i" = 1 ] && extra=(${SECOND_MODEM:-})
    [ -n "${SIM_LOG:-}" ] && quiet= # the commands it gets, on sim$i.err
    "$simmodem" --link "$work/modem$i" $quiet --urc-every 50 --record "$work/$run.$i.jsonl" "${extra[@]}" \
      >"$work/sim$i.out" 2>"$work/sim$i.err" &
    pids+=($!)
  done
  for i in 0 1; do
    local until=$((SECONDS + 30))
    until grep -q serving "$work/sim$i.out" 2>/dev/null; do
      [ "$SECONDS" -ge "$until" ] && fail "simulator $i did not start: $(cat "$work/sim$i.err" 2>/dev/null)"
      sleep 0.05
    done
  done
  export VELMO_COM_MAP="COM400=$work/modem0;COM401=$work/modem1"
}

# A workbook of ROWS numbers with their own messages, made by openpyxl.
make_book() { # path rows
  $py - "$1" "$2" <<'PY' || fail "openpyxl could not write the list"
import openpyxl, sys
wb = openpyxl.Workbook(); ws = wb.active
for i in range(int(sys.argv[2])):
    ws.append(["+44770%07d" % i, "Hello number %d, üñé" % i])
wb.save(sys.argv[1])
PY
}

# Accepted submissions of RUN against the list: each row exactly once.
check_accepted() { # run rows
  $py - "$work" "$1" "$2" <<'PY'
import json, sys, glob, collections
work, run, rows = sys.argv[1], sys.argv[2], int(sys.argv[3])
got = collections.Counter()
for path in glob.glob("%s/%s.*.jsonl" % (work, run)):
    for line in open(path, encoding="utf-8"):
        rec = json.loads(line)
        if rec.get("accepted", True):
            got[(rec["destination"], rec["text"])] += 1
want = collections.Counter(("+44770%07d" % i, "Hello number %d, üñé" % i) for i in range(rows))
extra, missing = got - want, want - got
assert not extra and not missing, ("extra", list(extra.items())[:5], "missing", list(missing.items())[:5])
PY
}

# Records in the sent-items store with STATUS.
count_records() { # status: records with these words, marked sent (S) by COM400 or COM401
  $py - "$store" "$1" <<'PY'
import re, sys
text = open(sys.argv[1], "rb").read()[2:].decode("utf-16-le")
end = re.compile(r"\x1f\d\d:\d\d:\d\d\x1f(400|401)\x1fS$")
print(sum(1 for line in text.split("\r\n")
          if "\v" in line and line.rsplit("\v", 1)[1].split("\x1f")[0] == sys.argv[2] and end.search(line)))
PY
}

make_book "$work/list.xlsx" 1000

# 1. Two modems, a thousand rows: the recorded submissions are the list.
start_modems plain
out=$("$cli" send-list --devices COM400,COM401 --list "$work/list.xlsx" --message-column 2 --fast \
        --save-sent-items --status-export "$work/status.xlsx") || fail "send-list exited $?: $out"
echo "$out" | grep -q '^1000 rows: 1000 sent, 0 failed' || fail "summary: $out"
echo "$out" | grep -q 'COM400 - COM400: [0-9]* sent' || fail "no per-device line: $out"
echo "$out" | grep -q '^1000 message parts sent of 1000 in the list$' || fail "no parts line: $out"
check_accepted plain 1000 || fail "submissions do not match the list"
[ "$(count_records 'Message sent successfully.')" = 1000 ] || fail "sent items: $(count_records 'Message sent successfully.')"
$py - "$work/status.xlsx" <<'PY' || fail "status export"
import openpyxl, sys
rows = list(openpyxl.load_workbook(sys.argv[1]).active.iter_rows(values_only=True))
assert rows[0] == ("Number", "Message", "Current Status", "Status"), rows[0]
assert len(rows) == 1001 and all(r[3] == "Message sent successfully." for r in rows[1:]), rows[:3]
PY

# 2. The first modem refuses every fifth message it gets in the first pass
#    (about 500 of them); with three retries every number is accepted
#    exactly once overall. (Refusing every fifth message for ever would let a
#    row meet the refusing modem four times in a row now and then: that row
#    fails honestly, which is not what this check is about.)
fails=()
for n in $(seq 5 5 500); do fails+=(--fail-message "$n=+CMS ERROR: 38"); done
rm -f "$store"
start_modems refusing "${fails[@]}"
out=$("$cli" send-list --devices COM400,COM401 --list "$work/list.xlsx" --message-column 2 --fast \
        --retries 3 --save-sent-items) || fail "send-list with retries exited $?: $out"
check_accepted refusing 1000 || fail "with refusals, numbers were not accepted exactly once"
[ "$(count_records 'Message sent successfully.')" = 1000 ] || fail "sent items with retries"

# 3. Ctrl-C stops the job as Stop does: exit 32 (rows stopped), statuses and sent items written.
make_book "$work/long.xlsx" 20000
rm -f "$store"
start_modems stopped
"$cli" send-list --devices COM400,COM401 --list "$work/long.xlsx" --message-column 2 --fast \
  --save-sent-items --status-export "$work/stopped.xls" >"$work/stop.out" 2>&1 &
job=$!
for _ in $(seq 200); do
  [ "$(cat "$work"/stopped.*.jsonl 2>/dev/null | wc -l)" -ge 50 ] && break
  sleep 0.05
done
kill -INT "$job"
wait "$job"; rc=$?
[ "$rc" = 32 ] || fail "interrupted send-list exited $rc: $(cat "$work/stop.out")"
grep -q 'stopped' "$work/stop.out" || fail "no summary after Ctrl-C: $(cat "$work/stop.out")"
accepted=$(cat "$work"/stopped.*.jsonl | wc -l)
[ "$(count_records 'Message sent successfully.')" = "$accepted" ] || fail "sent items after Ctrl-C"
$py - "$work/stopped.xls" "$accepted" <<'PY' || fail "status export after Ctrl-C"
import xlrd, sys
sheets = xlrd.open_workbook(sys.argv[1]).sheets()
statuses = [s.cell_value(r, 3) for s in sheets for r in range(1, s.nrows)]
assert len(statuses) == 20000, len(statuses)
assert statuses.count("Message sent successfully.") == int(sys.argv[2])
assert statuses.count("Stopped") == 20000 - int(sys.argv[2]), set(statuses)
PY

# 4. Duplicates skipped as asked are no failure: every number sent once, exit 0.
$py - "$work/dups.xlsx" <<'PY' || fail "openpyxl could not write the list"
import openpyxl, sys
wb = openpyxl.Workbook(); ws = wb.active
for i in list(range(20)) + list(range(5)):
    ws.append(["+44770%07d" % i, "Hello number %d, üñé" % i])
wb.save(sys.argv[1])
PY
start_modems dups
out=$("$cli" send-list --devices COM400,COM401 --list "$work/dups.xlsx" --message-column 2 --fast \
        --skip-duplicates) || fail "send-list with duplicates skipped exited $?: $out"
echo "$out" | grep -q '^25 rows: 20 sent, 0 failed, 0 unknown (may have been sent), 0 partly sent, 5 skipped' \
  || fail "summary with duplicates: $out"
check_accepted dups 20 || fail "duplicates: numbers were not accepted exactly once"

# 5. A modem that stalls before its fifth verdict: that message may have gone
#    out, so it is reported unknown and never sent again, even with retries;
#    the modem does not answer "AT" after it and leaves the job. Exit 8.
make_book "$work/short.xlsx" 60
# (The other modem answers a little slower, so the stalling one surely gets its five.)
SECOND_MODEM="--command-ms 20" start_modems stalled --stall-after 5 --before-verdict
out=$("$cli" send-list --devices COM400,COM401 --list "$work/short.xlsx" --message-column 2 --fast \
        --retries 2 --verdict-timeout 1000 --status-export "$work/stalled.xlsx"); rc=$?
[ "$rc" = 8 ] || fail "send-list with a stalled modem exited $rc: $out"
echo "$out" | grep -q '^60 rows: 59 sent, 0 failed, 1 unknown (may have been sent)' || fail "summary with a stall: $out"
echo "$out" | grep -q 'COM400 - COM400 left the job: it did not answer "AT"' || fail "no reason why COM400 left: $out"
echo "$out" | grep -q '^59 message parts sent of 60 in the list$' || fail "parts sent: $out"
$py - "$work" stalled 60 "$work/stalled.xlsx" <<'PY' || fail "a stalled modem's message was sent twice or lost"
import json, sys, glob, collections, openpyxl
work, run, rows, export = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
got = collections.Counter()
for path in glob.glob("%s/%s.*.jsonl" % (work, run)):
    for line in open(path, encoding="utf-8"):
        got[json.loads(line)["destination"]] += 1
assert all(n == 1 for n in got.values()), [k for k, n in got.items() if n > 1]
statuses = {r[0]: r[3] for r in list(openpyxl.load_workbook(export).active.iter_rows(values_only=True))[1:]}
unknown = [n for n, s in statuses.items() if s == "No answer from the modem: may have been sent"]
assert len(unknown) == 1 and unknown[0] not in got, (unknown, len(got))
assert len(got) == rows - 1
PY

# ... and with --resend-unknown the retries give it to the other modem: a
#    duplicate is preferred to a gap. Every row sent, exit 0.
SECOND_MODEM="--command-ms 20" start_modems resent --stall-after 5 --before-verdict
out=$("$cli" send-list --devices COM400,COM401 --list "$work/short.xlsx" --message-column 2 --fast \
        --retries 2 --resend-unknown --verdict-timeout 1000) || fail "send-list --resend-unknown exited $?: $out"
echo "$out" | grep -q '^60 rows: 60 sent, 0 failed, 0 unknown' || fail "summary with --resend-unknown: $out"
check_accepted resent 60 || fail "with --resend-unknown, numbers were not accepted exactly once"

# 6. Quotas that leave rows without a device: not sent, exit 16.
start_modems quota
out=$("$cli" send-list --devices COM400,COM401 --list "$work/short.xlsx" --message-column 2 --fast \
        --quota COM400=3,COM401=4 2>&1); rc=$?
[ "$rc" = 16 ] || fail "send-list with quotas below the rows exited $rc: $out"
echo "$out" | grep -q '^60 rows: 7 sent, .* 0 stopped, 53 not sent$' || fail "summary with quotas: $out"

# 7. A second Ctrl-C stops waiting for the message on its way: it is reported
#    unknown at once, the rows not taken stopped; exit 8 + 32.
SIM_LOG=1 start_modems twice --verdict-ms 60000
"$cli" send-list --devices COM400 --list "$work/short.xlsx" --message-column 2 --fast \
  --status-export "$work/twice.xlsx" >"$work/twice.out" 2>&1 &
job=$!
for _ in $(seq 200); do grep -q 'AT+CMGS' "$work/sim0.err" 2>/dev/null && break; sleep 0.05; done
grep -q 'AT+CMGS' "$work/sim0.err" || fail "no message on its way: $(cat "$work/twice.out")"
kill -INT "$job"
for _ in $(seq 200); do grep -q 'stopping' "$work/twice.out" && break; sleep 0.05; done
kill -INT "$job"
wait "$job"; rc=$?
[ "$rc" = 40 ] || fail "send-list after two Ctrl-C exited $rc: $(cat "$work/twice.out")"
grep -q '^60 rows: 0 sent, 0 failed, 1 unknown (may have been sent), .* 59 stopped' "$work/twice.out" \
  || fail "summary after two Ctrl-C: $(cat "$work/twice.out")"
$py - "$work/twice.xlsx" <<'PY' || fail "status export after two Ctrl-C"
import openpyxl, sys
statuses = [r[3] for r in list(openpyxl.load_workbook(sys.argv[1]).active.iter_rows(values_only=True))[1:]]
assert statuses[0] == "Stopped before the modem answered: may have been sent", statuses[0]
assert statuses[1:] == ["Stopped"] * 59, set(statuses[1:])
PY

# 8. A message of more than 255 parts is refused whole before anything is sent:
#    the summary says so, each row fails, the modems take nothing.
printf '+447700900001\n+447700900002\n' >"$work/two.txt"
rm -f "$store"
start_modems toolong
out=$("$cli" send-list --devices COM400,COM401 --list "$work/two.txt" --fast --save-sent-items \
        --message "$(head -c 40960 /dev/zero | tr '\0' x)") ; rc=$?
[ "$rc" = 4 ] || fail "a list of messages too long to send exited $rc: $out"
echo "$out" | grep -q '^2 rows: 0 sent, 2 failed' || fail "summary of messages too long to send: $out"
echo "$out" | grep -q '^0 message parts sent of 0 in the list, 2 messages too long to send (more than 255 parts)$' \
  || fail "no too-long line: $out"
[ "$(cat "$work"/toolong.*.jsonl 2>/dev/null | wc -l)" = 0 ] || fail "a message too long to send reached a modem"

# Wrong arguments: the usage and status 2.
"$cli" send-list --list "$work/list.xlsx" >/dev/null 2>&1; [ $? = 2 ] || fail "missing --devices is not a usage error"
exit 0
