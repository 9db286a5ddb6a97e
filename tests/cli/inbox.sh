#!/usr/bin/env bash
# velmo-cli inbox against velmo-simmodem: what the SIM holds is read, joined
# and deleted once kept; "STOP" and "START" change the list "Opted out" and
# the next job's exclusions; --watch reads a message as it arrives.
set -u
cli=$1
simmodem=$2
. "$(dirname "$0")/simulator.sh"
export PYTHONIOENCODING=utf-8
export VELMO_HOME=$work/home
mkdir -p "$VELMO_HOME"
watch_pid=
trap '[ -n "$watch_pid" ] && kill "$watch_pid" 2>/dev/null; cleanup' EXIT

# The SIM's message count, from the simulator's control pipe.
answers() { grep -c 'control: ok store .*reports=[0-9]*$' "$work/sim.out"; }
more_answers_than() { [ "$(answers)" -gt "$1" ]; }
store_used() {
  local before
  before=$(answers)
  echo store >"$work/control"
  wait_for 20 more_answers_than "$before" || fail "no answer to store"
  grep 'control: ok store' "$work/sim.out" | tail -1 | sed 's/.*used=\([0-9]*\).*/\1/'
}
sim_holds() { [ "$(store_used)" = "$1" ]; }
arrive() { echo "incoming $1" >"$work/control"; }

long="A long reply in three parts that come in a muddled order, joined by the inbox before anyone reads it."
{
  echo "+447700900001|Hello from the SIM"
  echo "+447700900002|$long|parts=3 order=3,1,2 ref16"
  echo "07700900003|Stop!"
  echo "+447700900004|Emoji 😀 too|ucs2"
} >"$work/incoming"
start_simulator --incoming "$work/incoming" --control "$work/control"
# Written to before the simulator made it, the pipe would be a plain file.
wait_for 20 test -p "$work/control" || fail "the simulator made no control pipe"
[ "$(store_used)" = 6 ] || fail "the SIM should hold 6 parts: $(cat "$work/sim.out" "$work/sim.err")"

# Usage errors change nothing.
"$cli" inbox --watch >/dev/null 2>&1; [ $? = 2 ] || fail "--watch without --devices must be a usage error"
"$cli" inbox --export "$work/out.csv" >/dev/null 2>&1; [ $? = 2 ] || fail "a .csv export must be a usage error"
"$cli" inbox --country 4x >/dev/null 2>&1; [ $? = 2 ] || fail "a country code must be digits"

out=$("$cli" inbox --devices COM400 --country 44) || fail "inbox exited $?: $out"
echo "$out" | grep -q '^COM400: 6 kept, 6 deleted, 1 opted out$' || fail "summary: $out"
[ "$(store_used)" = 0 ] || fail "what was kept must leave the SIM: $(cat "$work/sim.out" "$work/sim.err")"
[ "$(echo "$out" | grep -c $'\tCOM400\t')" = 4 ] || fail "four messages expected: $out"
echo "$out" | grep -qF $'\t'"$long"$'\t' || fail "the long message is not joined: $out"
echo "$out" | grep -qP '^07700900003\t\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d\d:\d\d\tCOM400\tStop!\tOpted out$' \
  || fail "Stop! must opt out: $out"
echo "$out" | grep -qF 'Emoji 😀 too' || fail "UCS2 text: $out"

listed=$("$cli" exclusion "Opted out") || fail "exclusion exited $?"
for form in +447700900003 00447700900003 447700900003 07700900003; do
  echo "$listed" | grep -qx -- "$form" || fail "\"Opted out\" lacks $form: $listed"
done

# The next job leaves the number out, in the form its list has it.
printf '+447700900003\n+447700900001\n' >"$work/list.txt"
out=$("$cli" send-list --devices COM400 --list "$work/list.txt" --message "Hello again" --fast) \
  || fail "send-list exited $?: $out"
echo "$out" | grep -q '2 rows: 1 sent, .* 1 excluded' || fail "the opted-out number must be excluded: $out"

# START takes it out; a second read keeps only what is new.
arrive "+447700900003|START"
wait_for 20 sim_holds 1 || fail "START did not arrive"
out=$("$cli" inbox --devices COM400) || fail "inbox exited $?: $out"
echo "$out" | grep -q '^COM400: 1 kept, 1 deleted, 1 opted in$' || fail "summary: $out"
[ -z "$("$cli" exclusion "Opted out")" ] || fail "START must empty the list"
log=$("$cli" inbox --opt-outs) || fail "--opt-outs exited $?"
echo "$log" | grep -qP '^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\t07700900003\tOpted out\tCOM400$' || fail "opt-out log: $log"
echo "$log" | grep -qP '\t\+447700900003\tOpted in\tCOM400$' || fail "opt-in log: $log"
[ "$(echo "$log" | wc -l)" = 2 ] || fail "two changes logged: $log"
out=$("$cli" send-list --devices COM400 --list "$work/list.txt" --message "Welcome back" --fast) \
  || fail "send-list exited $?: $out"
echo "$out" | grep -q '2 rows: 2 sent, .* 0 excluded' || fail "after START the number is sent to: $out"

# --watch reads a message as it is announced.
"$cli" inbox --devices COM400 --watch >"$work/watch.out" 2>"$work/watch.err" &
watch_pid=$!
wait_for 30 grep -qs '^COM400: ' "$work/watch.out" || fail "the watch did not sweep: $(cat "$work/watch.err")"
arrive "+447700900005|Arrived while watched"
wait_for 30 sh -c "\"$cli\" inbox | grep -q 'Arrived while watched'" || fail "the watch did not read the arrival"
wait_for 30 sim_holds 0 || fail "the watched arrival must leave the SIM"
kill "$watch_pid"; wait "$watch_pid" 2>/dev/null; watch_pid=

# The export, read back by a program we did not write.
out=$("$cli" inbox --export "$work/inbox.xlsx") || fail "export exited $?: $out"
rows=$(/usr/bin/python3 -c '
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
rows = list(ws.iter_rows(values_only=True))
print(len(rows)); print("|".join(rows[0]))' "$work/inbox.xlsx") || fail "openpyxl could not read the export"
[ "$rows" = "7
Sender|Time Sent|Device|Message|Status" ] || fail "export: $rows"
echo "inbox: ok"
