#!/usr/bin/env bash
# A modem some program left at its message prompt (waiting for the text of a
# message to +15559999999 in text mode, for a PDU in PDU mode): whatever
# velmo-cli does first with it, the prompt is cancelled, that stranger gets
# nothing, and what is sent goes to the number it was for.
set -u
[ -n "${VELMO_TEST_TRACE:-}" ] && set -x
cli=$1
simmodem=$2
. "$(dirname "$0")/simulator.sh"
py=/usr/bin/python3
stranger=+15559999999
stop_simulator() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null; sim_pid=; }

# The destinations the modem accepted messages for, one a line, in order.
destinations() { # record
  $py -c 'import json, sys
for line in open(sys.argv[1], encoding="utf-8"): print(json.loads(line)["destination"])' "$1"
}

printf '+447700900201\n+447700900202\n' >"$work/list.txt"
export VELMO_HOME=$work/home
mkdir -p "$VELMO_HOME"

for format in 1 0; do
  for how in send send-direct send-list send-list-text scan report phonebook at-then-send-list; do
    record=$work/$how.$format.jsonl
    : >"$record"
    if [ "$how" = at-then-send-list ]; then
      # The issue's own way there: a diagnostic command that stops at the prompt.
      start_simulator --profile "messageFormat=$format" --record "$record"
      "$cli" at --timeout 500 COM400 "AT+CMGF=$format" 'AT+CMGS="+15559999999"' >/dev/null 2>&1
    else
      start_simulator --at-prompt --profile "messageFormat=$format" --record "$record"
    fi
    expected=
    case $how in
      send) expected=+447700900101
        "$cli" send COM400 $expected "after the stuck prompt" --fast >"$work/out" 2>&1 ;;
      send-direct) expected=+447700900101
        "$cli" send COM400 $expected "after the stuck prompt" --fast --direct >"$work/out" 2>&1 ;;
      send-list|at-then-send-list) expected=$'+447700900201\n+447700900202'
        "$cli" send-list --devices COM400 --list "$work/list.txt" --message "after the stuck prompt" --fast \
          >"$work/out" 2>&1 ;;
      send-list-text) expected=$'+447700900201\n+447700900202'
        "$cli" send-list --devices COM400 --list "$work/list.txt" --message "after the stuck prompt" --fast \
          --text-mode >"$work/out" 2>&1 ;;
      scan) "$cli" scan --ports COM400 --fast >"$work/out" 2>&1
        grep -q $'^COM400\tdevice\t' "$work/out" || fail "$how (format $format): not listed: $(cat "$work/out")" ;;
      report) "$cli" report COM400 >"$work/out" 2>&1 ;;
      phonebook) "$cli" phonebook COM400 >"$work/out" 2>&1 ;;
    esac
    status=$?
    stop_simulator
    [ $status -eq 0 ] || fail "$how (format $format) exited $status: $(cat "$work/out")"
    got=$(destinations "$record")
    [ "$got" = "$expected" ] || fail "$how (format $format): the modem took messages for
$got
expected
$expected"
    grep -q -- "$stranger" "$record" && fail "$how (format $format): the stranger got a message"
  done
done
echo PASS
