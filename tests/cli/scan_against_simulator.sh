#!/bin/bash
# velmo-cli scan: one line per device found, one per port skipped, against
# two simulated modems that are one phone (same IMEI) and an absent port.
set -u
cli=$1
simmodem=$2
source "$(dirname "$0")/simulator.sh"

start_simulator --profile imei=356938035643809,model=ScanPhone
first_pid=$sim_pid
first_map=$VELMO_COM_MAP
"$simmodem" --link "$work/modem2" --quiet --profile imei=356938035643809 >"$work/sim2.out" 2>&1 &
second_pid=$!
trap 'kill $second_pid 2>/dev/null; cleanup' EXIT
wait_for 30 grep -q serving "$work/sim2.out" 2>/dev/null || fail "the second simulator did not start: $(cat "$work/sim2.out")"
export VELMO_COM_MAP="$first_map;COM401=$work/modem2;COM402=$work/nothing"

"$cli" scan --ports COM400,COM401,COM402 --fast >"$work/out" 2>"$work/err"
status=$?
[ $status -eq 0 ] || fail "exit status $status: $(cat "$work/out" "$work/err")"
grep -q $'^COM400\tdevice\t.*\tmodel ScanPhone\tIMEI 356938035643809\tmodes PDU Mode & Text Mode\tSMSC +447785016005$' "$work/out" \
  || fail "device line: $(cat "$work/out")"
grep -q $'^COM401\tskipped\tthe same phone as COM400' "$work/out" || fail "same IMEI: $(cat "$work/out")"
grep -q $'^COM402\tskipped\tno such port$' "$work/out" || fail "absent port: $(cat "$work/out")"
[ "$(grep -c . "$work/out")" -eq 3 ] || fail "one line per port: $(cat "$work/out")"
grep -q 'chk AT+CSMS' "$work/err" && fail "trace lines on stderr"

"$cli" scan --ports COM9x >/dev/null 2>&1
[ $? -eq 2 ] || fail "a bad port list is a usage error"
echo PASS
