#!/usr/bin/env bash
# send-list --delivery-reports against a velmo-simmodem whose network reports
# back at once (one number failing, the recipients named in their national
# form): the summary counts the reports, jobs show gives each row's delivery
# and the counts, the status export has the Delivery column (read by
# openpyxl); a job that did not ask shows none of it.
set -u
cli=$1
simmodem=$2
. "$(dirname "$0")/simulator.sh"

export VELMO_HOME=$work/home
mkdir -p "$VELMO_HOME"
start_simulator --report-after 0 --report-number +447700900002=failed --country 44 --report-national-prefix 0
printf '+447700900001\n+447700900002\n+447700900003\n' >"$work/list.txt"

"$cli" send-list --devices COM400 --list "$work/list.txt" --message "Hello" --fast --delivery-reports \
  --status-export "$work/statuses.xlsx" >"$work/out" 2>"$work/err" || fail "send-list exited $?: $(cat "$work/out" "$work/err")"
grep -q '^Delivery reports so far: ' "$work/out" || fail "no delivery counts: $(cat "$work/out")"

"$cli" jobs show 1 >"$work/show" || fail "jobs show exited $?"
head -1 "$work/show" | grep -q ', delivery reports: 2 delivered, 0 pending, 1 not delivered, 0 awaiting a report$' \
  || fail "the first line lacks the delivery counts: $(cat "$work/show")"
sed -n 2p "$work/show" | grep -q $'RECORDED\tDELIVERY\tWORDS$' || fail "no DELIVERY column: $(cat "$work/show")"
row() { awk -F '\t' -v n="$1" '$1 == n { print $2 "|" $7 }' "$work/show"; }
[ "$(row 1)" = "+447700900001|delivered" ] || fail "row 1: $(row 1)"
[ "$(row 2)" = "+447700900002|not delivered" ] || fail "row 2: $(row 2)"
[ "$(row 3)" = "+447700900003|delivered" ] || fail "row 3: $(row 3)"

/usr/bin/python3 - "$work/statuses.xlsx" <<'PY' || fail "the status export"
import sys, openpyxl
rows = list(openpyxl.load_workbook(sys.argv[1]).active.iter_rows(values_only=True))
assert rows[0][-1] == "Delivery", rows[0]
assert [r[-1] for r in rows[1:]] == ["Delivered", "Not delivered", "Delivered"], rows
PY

# Not asked: the job says nothing of delivery.
"$cli" send-list --devices COM400 --list "$work/list.txt" --message "Hello" --fast >"$work/out2" 2>&1 \
  || fail "send-list without reports exited $?"
grep -q 'Delivery reports' "$work/out2" && fail "a job that did not ask counts reports: $(cat "$work/out2")"
"$cli" jobs show 2 >"$work/show2" || fail "jobs show 2"
grep -q -i 'delivery' "$work/show2" && fail "a job that did not ask shows delivery: $(cat "$work/show2")"
exit 0
