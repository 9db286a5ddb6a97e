#!/usr/bin/env bash
# velmo-simmodem as the network behind a modem: messages stored at start
# (--incoming), one arriving through the control pipe (--control), listed and
# deleted with velmo-cli at, a full SIM storage holding arrivals back, and the
# control pipe's answers on standard output.
set -u
cli=$1
simmodem=$2
. "$(dirname "$0")/simulator.sh"

printf '%s\n' '# stored before the program came' '+447700900123|Hello \| there' '' \
  'Velmo|abcdefghij|parts=2 order=reverse' >"$work/incoming.txt"
start_simulator --incoming "$work/incoming.txt" --control "$work/control" --sim-capacity 4

# control COMMAND: sends it and waits for its answer, the Nth answer line,
# which it leaves in $answer (not in a subshell, so the count goes on).
answers=0
answer=
answered() { [ "$(grep -c '^velmo-simmodem: control: ' "$work/sim.out")" -ge "$1" ]; }
control() {
  answers=$((answers + 1))
  printf '%s\n' "$1" >"$work/control"
  wait_for 30 answered "$answers" \
    || fail "no answer to '$1': $(cat "$work/sim.out" "$work/sim.err")"
  answer=$(grep '^velmo-simmodem: control: ' "$work/sim.out" | sed -n "${answers}p")
}

control store
[ "$answer" = "velmo-simmodem: control: ok store used=3 capacity=4 unread=3 rejected=0 held=0 reports=0" ] \
  || fail "store at start: $answer"

out=$("$cli" at --timeout 300 COM400 AT+CMGF=0 AT+CMGL=4) || fail "listing exited $?: $out"
[ "$(echo "$out" | grep -c '^+CMGL: [0-9],0,,[0-9]*')" = 3 ] || fail "three unread messages expected: $out"
echo "$out" | grep -q '^+CMGL: 1,0,,' || fail "first place not listed: $out"

# Two arrive; the storage takes one, the network holds the other back.
control 'incoming +447700900124|one'
echo "$answer" | grep -q 'ok incoming 1 part' || fail "incoming refused: $answer"
control 'incoming +447700900124|two'
wait_for 30 sh -c "$(printf '%q ' "$cli") at --timeout 300 COM400 AT+CPMS? | grep -q '\"SM\",4,4'" \
  || fail "storage not full: $("$cli" at --timeout 300 COM400 AT+CPMS?)"
control store
echo "$answer" | grep -q 'used=4 capacity=4 unread=1 rejected=1 held=1' || fail "held back: $answer"

# Deleting makes room: the held-back message is stored.
"$cli" at --timeout 300 COM400 AT+CMGD=0,1 >/dev/null || fail "delete failed"
wait_for 30 sh -c "$(printf '%q ' "$cli") at --timeout 300 COM400 AT+CPMS? | grep -q '\"SM\",2,4'" \
  || fail "held-back message not stored: $("$cli" at --timeout 300 COM400 AT+CPMS?)"
control store
echo "$answer" | grep -q 'used=2 capacity=4 unread=2 rejected=1 held=0' || fail "after delete: $answer"

# A bad control command is answered, and the simulator goes on.
control 'reboot'
echo "$answer" | grep -q 'error: unknown command' || fail "bad command not refused: $answer"
"$cli" at --timeout 300 COM400 AT >/dev/null || fail "simulator gone after a bad command"

# Bad options are refused at start.
"$simmodem" --report-fail 101 >/dev/null 2>&1; [ $? -eq 2 ] || fail "--report-fail 101 accepted"
"$simmodem" --incoming "$work/nonexistent" >/dev/null 2>&1; [ $? -eq 2 ] || fail "missing --incoming file accepted"
"$simmodem" --help | grep -q -- '--report-after' || fail "--help lacks --report-after"
echo PASS
