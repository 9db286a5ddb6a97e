#!/usr/bin/env bash
# velmo-cli and the jobs' schedule and history, against two velmo-simmodem
# programs that record what would have gone to the network: a job created to
# start later is sent by run-due once due (its start moved into the past in
# the store, as time passing would), a job outside its allowed hours takes
# no row and says when it goes on, run-due leaves such a job scheduled, and
# jobs prune deletes only ended jobs older than the days given.
set -u
cli=$1
simmodem=$2
py=/usr/bin/python3
export PYTHONIOENCODING=utf-8
work=$(mktemp -d)
pids=()
run=
cleanup() {
  [ -n "$run" ] && kill -9 "$run" 2>/dev/null
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
export VELMO_HOME=$work/home
mkdir -p "$VELMO_HOME"
db=$VELMO_HOME/VELMO_DATA/Jobs.db
devices=COM400,COM401

for i in 0 1; do
  "$simmodem" --link "$work/modem$i" --quiet --urc-every 20 --record "$work/sim.$i.jsonl" \
    >"$work/sim$i.out" 2>"$work/sim$i.err" &
  pids+=($!)
done
for i in 0 1; do
  until=$((SECONDS + 30))
  until grep -q serving "$work/sim$i.out" 2>/dev/null; do
    [ "$SECONDS" -ge "$until" ] && fail "simulator $i did not start: $(cat "$work/sim$i.err")"
    sleep 0.05
  done
done
export VELMO_COM_MAP="COM400=$work/modem0;COM401=$work/modem1"
accepted() { cat "$work"/sim.*.jsonl 2>/dev/null | wc -l; }
for i in $(seq 0 19); do printf '+44770%07d\n' "$i"; done >"$work/list.txt"
state_of() { "$cli" jobs | awk -F'\t' -v id="$1" '$1 == id { print $3 }'; }
# Moves job ID's start into the past, as the time passing would.
make_due() {
  $py - "$db" "$1" <<'PY' || fail "sqlite3 could not change the job"
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("UPDATE jobs SET options = json_set(options, '$.schedule.startAt', '2000-01-01 00:00') WHERE id = ?",
           (int(sys.argv[2]),))
db.commit()
PY
}
# An hour's span two hours from now (it may span midnight): now is outside it.
later=$($py -c 'import datetime as d; n = d.datetime.now(); print("%02d:00-%02d:00" % ((n.hour + 2) % 24, (n.hour + 3) % 24))')
tomorrow=$($py -c 'import datetime as d; print((d.datetime.now() + d.timedelta(days=1)).strftime("%Y-%m-%d 09:00"))')

# Wrong schedules are refused before anything is stored.
"$cli" send-list --devices "$devices" --list "$work/list.txt" --message Hi --allowed-hours 08:00 >"$work/bad.out" 2>&1
[ $? = 2 ] && grep -q "is not a span of hours" "$work/bad.out" || fail "a bad span: $(cat "$work/bad.out")"
"$cli" send-list --devices "$devices" --list "$work/list.txt" --message Hi --start-at tomorrow >"$work/bad.out" 2>&1
[ $? = 2 ] && grep -q "is not a local date and time" "$work/bad.out" || fail "a bad start: $(cat "$work/bad.out")"
[ -e "$db" ] && [ "$("$cli" jobs | wc -l)" != 1 ] && fail "a refused job was stored"

# 1. Created now, sent when due.
"$cli" send-list --devices "$devices" --list "$work/list.txt" --message "Good morning" \
  --start-at "$tomorrow" --save-sent-items >"$work/sched.out" 2>&1 || fail "scheduling: $(cat "$work/sched.out")"
grep -q "scheduled; sending begins at $tomorrow" "$work/sched.out" || fail "the schedule was not said: $(cat "$work/sched.out")"
id=$(sed -n 's/^Job \([0-9]*\):.*/\1/p' "$work/sched.out")
[ "$(state_of "$id")" = scheduled ] || fail "job $id is $(state_of "$id"), not scheduled"
"$cli" run-due --devices "$devices" --fast >"$work/due0.out" 2>&1 || fail "run-due before the start: $(cat "$work/due0.out")"
grep -q "No job is due." "$work/due0.out" || fail "a job ran before its start: $(cat "$work/due0.out")"
[ "$(accepted)" = 0 ] || fail "messages went out before the start"
make_due "$id"
"$cli" run-due --devices "$devices" --fast >"$work/due1.out" 2>&1 || fail "run-due: $(cat "$work/due1.out")"
grep -q "Job $id is due." "$work/due1.out" || fail "run-due did not take job $id: $(cat "$work/due1.out")"
[ "$(state_of "$id")" = finished ] || fail "job $id is $(state_of "$id") after run-due"
$py - "$work" <<'PY' || fail "the due job does not agree with the simulators"
import collections, glob, json, sys
accepted = collections.Counter()
for path in glob.glob(sys.argv[1] + "/sim.*.jsonl"):
    for line in open(path, encoding="utf-8"):
        accepted[json.loads(line)["destination"]] += 1
assert accepted == collections.Counter({"+44770%07d" % i: 1 for i in range(20)}), accepted
PY
"$cli" run-due --devices "$devices" --fast >"$work/due2.out" 2>&1
grep -q "No job is due." "$work/due2.out" || fail "a finished job ran again: $(cat "$work/due2.out")"

# 2. Outside the allowed hours a job takes no row, says why and when it goes
# on, and Ctrl-C (SIGTERM) ends the wait at once.
before=$(accepted)
"$cli" send-list --devices "$devices" --list "$work/list.txt" --message "Later" --allowed-hours "$later" \
  >"$work/hours.out" 2>"$work/hours.err" &
run=$!
until=$((SECONDS + 60))
until grep -q "Outside the allowed hours ($later): sending goes on at .*${later%-*}\." "$work/hours.err"; do
  [ "$SECONDS" -ge "$until" ] && fail "no word of the allowed hours: $(cat "$work/hours.out" "$work/hours.err")"
  kill -0 "$run" 2>/dev/null || fail "send-list ended outside its hours: $(cat "$work/hours.out" "$work/hours.err")"
  sleep 0.05
done
[ "$(accepted)" = "$before" ] || fail "a message went out outside the allowed hours"
kill -TERM "$run"
wait "$run"; rc=$?; run=
[ $((rc & 32)) = 32 ] || fail "a job stopped outside its hours exited $rc"
hid=$(sed -n 's/^Job \([0-9]*\):.*/\1/p' "$work/hours.out")
[ "$(state_of "$hid")" = stopped ] || fail "job $hid is $(state_of "$hid") after the stop"

# 3. run-due leaves a due job outside its hours scheduled, and says when it goes on.
"$cli" send-list --devices "$devices" --list "$work/list.txt" --message "Tomorrow" \
  --start-at "$tomorrow" --allowed-hours "$later" >"$work/sched2.out" 2>&1 || fail "scheduling: $(cat "$work/sched2.out")"
sid=$(sed -n 's/^Job \([0-9]*\):.*/\1/p' "$work/sched2.out")
make_due "$sid"
"$cli" run-due --devices "$devices" --fast >"$work/due3.out" 2>&1 || fail "run-due: $(cat "$work/due3.out")"
grep -q "Job $sid: Outside the allowed hours ($later): sending goes on at" "$work/due3.out" \
  || fail "run-due did not say when job $sid goes on: $(cat "$work/due3.out")"
[ "$(state_of "$sid")" = scheduled ] || fail "job $sid is $(state_of "$sid")"
"$cli" jobs show "$sid" | head -1 | grep -q ", begins 2000-01-01 00:00, allowed hours $later$" \
  || fail "jobs show does not give the schedule: $("$cli" jobs show "$sid" | head -1)"
[ "$(accepted)" = "$before" ] || fail "a message went out outside the allowed hours"

# 4. Pruning: only ended jobs older than the days given; never a scheduled one.
"$cli" jobs prune >/dev/null 2>&1
[ $? = 2 ] || fail "prune without --older-than"
$py - "$db" "$id" "$hid" "$sid" <<'PY' || fail "sqlite3 could not age the jobs"
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
day = 86400000
db.execute("UPDATE jobs SET created_ms = created_ms - 40 * ? WHERE id = ?", (day, int(sys.argv[2])))
db.execute("UPDATE jobs SET created_ms = created_ms - 10 * ? WHERE id = ?", (day, int(sys.argv[3])))
db.execute("UPDATE jobs SET created_ms = created_ms - 400 * ? WHERE id = ?", (day, int(sys.argv[4])))
db.commit()
PY
"$cli" jobs prune --older-than 30 >"$work/prune.out" 2>&1 || fail "prune: $(cat "$work/prune.out")"
grep -q "^1 jobs older than 30 days deleted" "$work/prune.out" || fail "prune: $(cat "$work/prune.out")"
[ -z "$(state_of "$id")" ] || fail "the 40-day-old finished job was kept"
[ "$(state_of "$hid")" = stopped ] || fail "a 10-day-old job was pruned"
[ "$(state_of "$sid")" = scheduled ] || fail "a scheduled job was pruned"
"$cli" jobs show "$id" >/dev/null 2>&1 && fail "the pruned job's rows are still there"
echo "PASS"
