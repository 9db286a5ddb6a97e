#!/usr/bin/env bash
# One job shared by several hosts through a private PostgreSQL cluster: three
# velmo-cli processes (each its own data folder and two simulated modems that
# echo and put unsolicited lines on the line) share a 3,000-row job; one is
# killed with SIGKILL mid-job and a fourth joins later. Checked against the
# simulators' own records: every number accepted exactly once, except rows
# the job reports unknown (those on their way on the killed host, accepted at
# most once, and only by the killed host's modems); the job ends finished with true counts; the status export and
# every host's sent items agree with the simulators. Then Stop from any host:
# jobs stop, and Ctrl-C on one host, end the job on every host.
set -u
cli=$1
simmodem=$2
. "$(dirname "$0")/common.sh"
. "$(dirname "$0")/pg_cluster.sh"
pids=()
hosts=()
cleanup() {
  for pid in "${hosts[@]}" "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  stop_pg_cluster
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  for f in "$work"/*.out "$work"/*.err; do [ -s "$f" ] && { echo "== $f"; tail -5 "$f"; }; done
  exit 1
}
# wait_for SECONDS COMMAND...: polls until COMMAND succeeds; false once
# SECONDS have passed (a bound for a hung program, not a wait).
wait_for() {
  local until=$((SECONDS + $1)); shift
  until "$@"; do
    [ "$SECONDS" -ge "$until" ] && return 1
    sleep 0.02
  done
}

start_pg_cluster >"$work/pg.out" || fail "$(cat "$work/pg.out")"
pg_new_database jobs || fail "createdb"
target=$(pg_target jobs)
rows=3000
# A short lease, so a killed host's rows come back soon; not so short that
# a loaded machine, which may leave a host's threads unscheduled for a while,
# lets a live host's lease run out.
lease=(--lease-ms 3000)

# Simulators: two per host, serving COM400 and COM401 of that host.
start_simulators() { # HOST [velmo-simmodem options...]
  local host=$1; shift
  for i in 0 1; do
    "$simmodem" --link "$work/$host.modem$i" --quiet --urc-every 20 --record "$work/$host.sim$i.jsonl" "$@" \
      >"$work/$host.sim$i.log" 2>&1 &
    pids+=($!)
  done
  for i in 0 1; do
    wait_for 30 grep -qs serving "$work/$host.sim$i.log" || fail "simulator $host.$i did not start"
  done
  mkdir -p "$work/$host"
}
# on HOST COMMAND...: velmo-cli as HOST: its own data folder and ports.
on() {
  local host=$1; shift
  VELMO_HOME="$work/$host" VELMO_COM_MAP="COM400=$work/$host.modem0;COM401=$work/$host.modem1" "$cli" "$@"
}
# run HOST COMMAND...: in the background; its pid in $last.
run() {
  local host=$1; shift
  # The output of an earlier run is gone first: the new one's shell opens
  # the file only once it runs, and must not be taken for it.
  rm -f "$work/$host.out" "$work/$host.err"
  # exec: the pid is velmo-cli's own, for the kill.
  (export VELMO_HOME="$work/$host" VELMO_COM_MAP="COM400=$work/$host.modem0;COM401=$work/$host.modem1"
   exec "$cli" "$@" --host "$host" --devices COM400,COM401 --fast "${lease[@]}" >"$work/$host.out" 2>"$work/$host.err") &
  last=$!
  hosts+=($last)
}
accepted_by() { cat "$work/$1".sim*.jsonl 2>/dev/null | wc -l; }
# took HOST N...: each HOST's modems took at least N messages.
took() {
  while [ $# -gt 0 ]; do [ "$(accepted_by "$1")" -ge "$2" ] || return 1; shift 2; done
}
job_number() { sed -n 's/^Job \([0-9]*\): .*/\1/p' "$work/$1.out" 2>/dev/null; }
numbered() { [ -n "$(job_number "$1")" ]; }
# finish PID HOST: its exit status, once it ended by itself.
finish() {
  wait_for 60 bash -c "! kill -0 $1 2>/dev/null" || fail "$2 did not end"
  wait "$1"
}

for i in $(seq 0 $((rows - 1))); do printf '+44770%07d\n' "$i"; done >"$work/list.txt"
for host in alpha bravo charlie delta; do start_simulators "$host"; done

# alpha creates the job and works it; bravo and charlie join at once.
run alpha send-list --job-store "$target" --list "$work/list.txt" --message "Hello from the shared job" --save-sent-items
alpha=$last
wait_for 30 numbered alpha || fail "alpha printed no job number"
id=$(job_number alpha)
grep -q "^Job $id: $rows rows to send$" "$work/alpha.out" || fail "alpha's first line: $(head -1 "$work/alpha.out")"
run bravo join "$id" --job-store "$target"
bravo=$last
run charlie join "$id" --job-store "$target"
charlie=$last
# bravo is killed once its modems have taken some messages, others still to come.
wait_for 60 took bravo 40 || fail "bravo took no rows"
kill -9 "$bravo"
wait "$bravo" 2>/dev/null
[ "$(cat "$work"/*.sim*.jsonl | wc -l)" -lt $((rows / 2)) ] || fail "the job was half done before the kill"
run delta join "$id" --job-store "$target"
delta=$last
for host in alpha charlie delta; do
  pid=${!host}
  finish "$pid" "$host"; rc=$?
  # 8: the whole job has unknown rows (bravo's).
  [ "$rc" = 0 ] || [ "$rc" = 8 ] || fail "$host exited $rc"
  grep -q "^This host ($host): " "$work/$host.out" || fail "$host's summary has no count of its own"
  grep -q "^Job $id as a whole: $rows rows: " "$work/$host.out" || fail "$host's summary has no count of the job"
done
grep -q "^Job $id: joined as delta$" "$work/delta.out" || fail "delta's first line: $(head -1 "$work/delta.out")"
[ "$(accepted_by delta)" -gt 0 ] || fail "delta, joining late, sent nothing"

on alpha jobs --job-store "$target" >"$work/jobs.txt" || fail "jobs --job-store"
on alpha jobs show "$id" --job-store "$target" --status-export "$work/status.xlsx" >"$work/show.txt" \
  || fail "jobs show --job-store"
awk -F'\t' -v id="$id" '$1 == id && $3 == "finished" { found = 1 } END { exit !found }' "$work/jobs.txt" \
  || fail "the job did not end finished: $(cat "$work/jobs.txt")"

$py - "$work" "$rows" "$id" <<'PY' || fail "the job does not agree with the simulators"
import collections, glob, json, openpyxl, sys
work, rows, job = sys.argv[1], int(sys.argv[2]), sys.argv[3]
numbers = ["+44770%07d" % i for i in range(rows)]
accepted = collections.Counter()
by_host = collections.defaultdict(collections.Counter)
for path in glob.glob(work + "/*.sim*.jsonl"):
    host = path.rsplit("/", 1)[1].split(".")[0]
    for line in open(path, encoding="utf-8"):
        rec = json.loads(line)
        if rec.get("accepted", True):
            accepted[rec["destination"]] += 1
            by_host[host][rec["destination"]] += 1
assert not set(accepted) - set(numbers), "a number not on the list was accepted"
state, device = {}, {}
for line in open(work + "/show.txt", encoding="utf-8").read().splitlines()[2:]:
    cells = line.split("\t")
    if len(cells) > 3:
        state[cells[1]] = cells[2]
        device[cells[1]] = cells[3]
assert sorted(state) == numbers, "the job's rows are not the list"
counts = collections.Counter(state.values())
assert set(counts) <= {"sent", "unknown"}, counts
# The killed host had two modems, each with at most one row on its way: every
# earlier verdict was committed before its next row was taken.
assert counts["unknown"] <= 2, ("more unknown rows than the killed host had modems", counts["unknown"])
for number in numbers:
    # The row names the host and port that took it: "charlie: COM401".
    host = device[number].split(": ")[0]
    assert device[number].split(": ")[1] in ("COM400", "COM401"), (number, device[number])
    if state[number] == "sent":
        assert accepted[number] == 1, (number, "sent, accepted", accepted[number])
        assert by_host[host][number] == 1, (number, "sent by", device[number], "but not by its modems")
    else:
        assert host == "bravo", (number, "unknown, but not on the killed host", device[number])
        assert accepted[number] <= 1 and by_host[host][number] == accepted[number], (number, "unknown, accepted", accepted[number])
# The counts the job lists are the rows' own.
for line in open(work + "/jobs.txt", encoding="utf-8").read().splitlines()[1:]:
    cells = line.split("\t")
    if cells[0] == job:
        assert int(cells[3]) == rows and int(cells[4]) == counts["sent"] and int(cells[6]) == counts["unknown"], cells
        assert int(cells[5]) == 0 and int(cells[7]) == 0 and int(cells[8]) == 0, cells
# The status export: sent exactly where the simulators accepted it once.
sheet = list(openpyxl.load_workbook(work + "/status.xlsx").active.iter_rows(values_only=True))
assert sheet[0][:4] == ("Number", "Message", "Current Status", "Status"), sheet[0]
exported = {r[0]: r[3] for r in sheet[1:]}
assert sorted(exported) == numbers
for number in numbers:
    assert (exported[number] == "Message sent successfully.") == (state[number] == "sent"), (number, exported[number])
# Each host keeps the sent items of what its own modems took, and only those.
def records(host):
    try:
        raw = open(work + "/" + host + "/VELMO_DATA/SentItem.kavri", "rb").read()[2:].decode("utf-16-le")
    except FileNotFoundError:
        return collections.Counter()
    found = collections.Counter()
    for line in raw.split("\r\n"):
        if "\x07" in line and "\v" in line:
            tail = line.rsplit("\v", 1)[1].split("\x1f")
            if tail[0] == "Message sent successfully." and tail[-1] == "S":
                found[line.split("\x07")[1].split("\x0b")[0]] += 1
    return found
for host in ("alpha", "charlie", "delta"):
    assert records(host) == +by_host[host], (host, "sent items differ from its modems",
                                              sum(records(host).values()), sum(by_host[host].values()))
kept = records("bravo")
for number, n in kept.items():
    assert n == 1 and by_host["bravo"][number] == 1, (number, "bravo recorded what its modems did not take")
print("sent", counts["sent"], "unknown", counts["unknown"],
      "per host", {h: sum(c.values()) for h, c in sorted(by_host.items())})
PY

# A finished job takes no host; join needs the database and the job's number.
from_delta=$(accepted_by delta)
on delta join "$id" --job-store "$target" --devices COM400,COM401 --fast >"$work/late.out" 2>&1
[ $? = 1 ] && grep -q "^velmo-cli: " "$work/late.out" || fail "a finished job was joined: $(cat "$work/late.out")"
[ "$(accepted_by delta)" = "$from_delta" ] || fail "joining a finished job sent something"
on delta join "$id" --devices COM400 >"$work/late.out" 2>&1
[ $? = 2 ] && grep -q -- "--job-store is needed" "$work/late.out" || fail "join without --job-store: $(cat "$work/late.out")"
on delta join --job-store "$target" --devices COM400 >"$work/late.out" 2>&1
[ $? = 2 ] || fail "join without a job number: $(cat "$work/late.out")"
on delta join "$id" --job-store "$target" --devices COM400 --message "Other" >"$work/late.out" 2>&1
[ $? = 2 ] || fail "join took a message of its own: $(cat "$work/late.out")"

# Stop from any host: a slow job on two more hosts, stopped by jobs stop from
# a third place, then by Ctrl-C on one of them.
start_simulators echo --verdict-ms 100
start_simulators foxtrot --verdict-ms 100
stop_case() { # NAME HOW: HOW stops the job (jobs or sigint)
  local name=$1 how=$2 job
  # The simulators keep their records open: counted on from where they are.
  local from_echo from_foxtrot
  from_echo=$(accepted_by echo)
  from_foxtrot=$(accepted_by foxtrot)
  run echo send-list --job-store "$target" --list "$work/list.txt" --message "Stop me"
  echo=$last
  wait_for 30 numbered echo || fail "$name: echo printed no job number"
  job=$(job_number echo)
  run foxtrot join "$job" --job-store "$target"
  foxtrot=$last
  wait_for 30 took echo $((from_echo + 2)) foxtrot $((from_foxtrot + 2)) || fail "$name: the hosts sent nothing"
  if [ "$how" = jobs ]; then
    on charlie jobs stop "$job" --job-store "$target" >"$work/stop.out" 2>&1 || fail "$name: jobs stop: $(cat "$work/stop.out")"
  else
    kill -INT "$foxtrot"
  fi
  for host in echo foxtrot; do
    pid=${!host}
    finish "$pid" "$host"; rc=$?
    [ $((rc & 32)) = 32 ] || fail "$name: $host exited $rc, not as stopped"
  done
  on charlie jobs --job-store "$target" >"$work/jobs.txt"
  awk -F'\t' -v id="$job" '$1 == id && $3 == "stopped" && $5 + $8 == 3000 && $6 + $7 + $9 == 0 { found = 1 }
    END { exit !found }' "$work/jobs.txt" || fail "$name: the job is not stopped with every row accounted: $(cat "$work/jobs.txt")"
}
stop_case "jobs stop" jobs
stop_case "Ctrl-C on one host" sigint
echo PASS
