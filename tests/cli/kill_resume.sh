#!/usr/bin/env bash
# A job that survives being killed: velmo-cli send-list is killed with SIGKILL
# at random moments during a 2,000-row job on four simulated modems that echo
# and put unsolicited lines on the line, and resumed each time until the job
# is done. Checked against the simulators' own records: every number accepted
# exactly once, except rows the job reports unknown (accepted at most once);
# only rows in flight at a kill become unknown, at most one per device per
# kill; the sent items and the status export agree with the simulators.
set -u
cli=$1
simmodem=$2
kills=${KILLS:-20}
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
fail() { echo "FAIL: $*"; for f in "$work"/run*.err; do [ -s "$f" ] && { echo "== $f"; tail -5 "$f"; }; done; exit 1; }
export VELMO_HOME=$work/home
mkdir -p "$VELMO_HOME"
data=$VELMO_HOME/VELMO_DATA
rows=2000
devices=COM400,COM401,COM402,COM403

map=
for i in 0 1 2 3; do
  "$simmodem" --link "$work/modem$i" --quiet --urc-every 20 --record "$work/sim.$i.jsonl" \
    >"$work/sim$i.out" 2>"$work/sim$i.err" &
  pids+=($!)
  map="$map${map:+;}COM40$i=$work/modem$i"
done
for i in 0 1 2 3; do
  until=$((SECONDS + 30))
  until grep -q serving "$work/sim$i.out" 2>/dev/null; do
    [ "$SECONDS" -ge "$until" ] && fail "simulator $i did not start: $(cat "$work/sim$i.err")"
    sleep 0.05
  done
done
export VELMO_COM_MAP=$map

for i in $(seq 0 $((rows - 1))); do printf '+44770%07d\n' "$i"; done >"$work/list.txt"

accepted() { cat "$work"/sim.*.jsonl 2>/dev/null | wc -l; }

# start N ARGS...: send-list in the background as run N.
start() {
  local n=$1; shift
  "$cli" send-list --devices "$devices" --fast "$@" >"$work/run$n.out" 2>"$work/run$n.err" &
  run=$!
}

# Kills the running send-list once the modems have taken a random number of
# further messages (or it ended on its own); true when it was killed.
kill_after_some() {
  local before target until
  before=$(accepted)
  target=$((before + 1 + RANDOM % 100))
  until=$((SECONDS + 120))
  while kill -0 "$run" 2>/dev/null; do
    if [ "$(accepted)" -ge "$target" ]; then
      kill -9 "$run"; wait "$run" 2>/dev/null; run=
      return 0
    fi
    [ "$SECONDS" -ge "$until" ] && fail "no progress towards $target submissions ($(accepted))"
    sleep 0.01
  done
  wait "$run"; run=
  return 1
}

start 0 --list "$work/list.txt" --message "Hello from the job" --save-sent-items
killed=0
kill_after_some && killed=1
id=$("$cli" jobs | awk -F'\t' 'NR == 2 { print $1 }')
[ -n "$id" ] || fail "no job in the store after the first run: $(cat "$work/run0.out")"
# The rows the killed process had on their way are unknown, not still "handed over".
"$cli" jobs show "$id" >"$work/killed.txt" || fail "jobs show after a kill"
if awk -F'\t' 'NR > 2 && $3 == "handed over" { found = 1 } END { exit !found }' "$work/killed.txt"; then
  fail "jobs show lists rows of a killed process as handed over: $(grep 'handed over' "$work/killed.txt")"
fi
n=1
# Resumed and killed again until enough kills were made or nothing is left.
while [ "$killed" -lt "$kills" ]; do
  start "$n" --resume "$id"
  if kill_after_some; then killed=$((killed + 1)); else break; fi
  n=$((n + 1))
done
# The last run goes to the end.
start "$n" --resume "$id" --status-export "$work/status.xlsx"
wait "$run"; rc=$?; run=
if grep -q "no rows left to send" "$work/run$n.err"; then
  "$cli" jobs show "$id" --status-export "$work/status.xlsx" >/dev/null || fail "jobs show --status-export"
elif [ "$rc" != 0 ] && [ "$rc" != 8 ]; then
  fail "the last resume exited $rc: $(cat "$work/run$n.out" "$work/run$n.err")"
fi
[ "$killed" -ge "$kills" ] || fail "the job ended after $killed kills, fewer than $kills"
"$cli" jobs show "$id" >"$work/show.txt" || fail "jobs show"
"$cli" jobs >"$work/jobs.txt" || fail "jobs"

$py - "$work" "$rows" "$killed" <<'PY' || fail "the job does not agree with the simulators"
import collections, glob, json, openpyxl, sys
work, rows, kills = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
accepted = collections.Counter()
for path in glob.glob(work + "/sim.*.jsonl"):
    for line in open(path, encoding="utf-8"):
        rec = json.loads(line)
        if rec.get("accepted", True):
            accepted[rec["destination"]] += 1
state = {}
for line in open(work + "/show.txt", encoding="utf-8").read().splitlines()[2:]:
    cells = line.split("\t")
    state[cells[1]] = cells[2]
numbers = ["+44770%07d" % i for i in range(rows)]
assert sorted(state) == numbers, "the job's rows are not the list"
counts = collections.Counter(state.values())
assert set(counts) <= {"sent", "unknown"}, counts
for number in numbers:
    if state[number] == "sent":
        assert accepted[number] == 1, (number, accepted[number])
    else:
        assert accepted[number] <= 1, (number, "unknown, accepted", accepted[number])
assert not set(accepted) - set(numbers), "a number not on the list was accepted"
# Each resume says how many rows were on their way when the run before it was killed.
made = []
for path in sorted(glob.glob(work + "/run*.err")):
    text = open(path, encoding="utf-8").read()
    n = 0
    for line in text.splitlines():
        if "were on their way" in line:
            n = int(line.split("velmo-cli: ")[1].split()[0])
    made.append(n)
assert all(n <= 4 for n in made), ("more than one row per device in flight at a kill", made)
assert sum(made) == counts["unknown"], (made, counts)
assert counts["unknown"] <= 4 * kills
# The sent items: one record per sent row; an unknown row's record only when it went out.
raw = open(work + "/home/VELMO_DATA/SentItem.kavri", "rb").read()[2:].decode("utf-16-le")
records = collections.Counter()
for line in raw.split("\r\n"):
    if "\x07" in line and "\v" in line:
        # ... VT status US time US port US outcome code
        tail = line.rsplit("\v", 1)[1].split("\x1f")
        if tail[0] == "Message sent successfully." and tail[-1] == "S":
            records[line.split("\x07")[1].split("\x0b")[0]] += 1
for number in numbers:
    if state[number] == "sent":
        assert records[number] == 1, (number, "sent, records", records[number])
    else:
        assert records[number] <= accepted[number], (number, "unknown, records", records[number])
# The status export: the job's words for every row, sent exactly where the simulators accepted.
sheet = list(openpyxl.load_workbook(work + "/status.xlsx").active.iter_rows(values_only=True))
assert sheet[0][:4] == ("Number", "Message", "Current Status", "Status"), sheet[0]
exported = {r[0]: r[3] for r in sheet[1:]}
assert len(exported) == rows
for number in numbers:
    assert (exported[number] == "Message sent successfully.") == (state[number] == "sent"), (number, exported[number])
print("kills", kills, "unknown", counts["unknown"], "accepted", sum(accepted.values()))
PY
awk -F'\t' -v id="$id" '$1 == id && $3 != "finished" { exit 1 }' "$work/jobs.txt" \
  || fail "the job is not finished: $(cat "$work/jobs.txt")"
# The job's own settings cannot be changed on a resume, a finished job has
# nothing to resume, and a job that is not there is said to be missing.
"$cli" send-list --resume "$id" --devices "$devices" --unicode >/dev/null 2>&1
[ $? = 2 ] || fail "--resume took a message setting"
"$cli" send-list --resume "$id" --devices "$devices" >"$work/again.out" 2>&1
[ $? = 1 ] && grep -q "no rows left to send" "$work/again.out" || fail "a finished job resumed: $(cat "$work/again.out")"
"$cli" jobs show 999 >"$work/missing.out" 2>&1
[ $? = 1 ] && grep -q "no job 999" "$work/missing.out" || fail "a missing job: $(cat "$work/missing.out")"
echo "PASS: $killed kills"
