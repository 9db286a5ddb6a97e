#!/usr/bin/env bash
# --job-store: the jobs of a shared database instead of this computer's store,
# against a private PostgreSQL cluster. A target that holds a password is
# refused before anything connects (and the password is not repeated); a
# database that cannot be reached is named in the error and nothing is sent;
# a job created there is listed, shown and exported from it, and not from the
# local store.
set -u
cli=$1
simmodem=$2
. "$(dirname "$0")/simulator.sh"
. "$(dirname "$0")/pg_cluster.sh"
trap 'stop_pg_cluster; cleanup' EXIT

export VELMO_HOME=$work/home
mkdir -p "$VELMO_HOME"
start_pg_cluster >"$work/pg.out" || fail "$(cat "$work/pg.out")"
pg_new_database jobs || fail "createdb"
target=$(pg_target jobs)
start_simulator --record "$work/sent.jsonl"
printf '+447700900001\n+447700900002\n+447700900003\n' >"$work/list.txt"
accepted() { cat "$work/sent.jsonl" 2>/dev/null | wc -l; }
send_list() { "$cli" send-list --devices COM400 --list "$work/list.txt" --message "Hello" --fast "$@"; }

# refused NAME TARGET SECRET: exit 1, the password's places named, the secret never repeated, nothing sent.
refused() {
  send_list --job-store "$2" >"$work/out" 2>"$work/err"; rc=$?
  [ "$rc" = 1 ] || fail "$1: exit $rc: $(cat "$work/out" "$work/err")"
  grep -q 'holds a password' "$work/err" && grep -q 'password file' "$work/err" && grep -q PGPASSWORD "$work/err" \
    || fail "$1: the refusal does not say where the password goes: $(cat "$work/err")"
  grep -q -- "$3" "$work/out" "$work/err" && fail "$1: the password was repeated: $(cat "$work/err")"
  "$cli" jobs --job-store "$2" >"$work/out" 2>"$work/err"
  [ $? = 1 ] && grep -q 'holds a password' "$work/err" || fail "$1: jobs took it: $(cat "$work/out" "$work/err")"
  [ "$(accepted)" = 0 ] || fail "$1: something was sent"
}
refused keyword "$target password=S3cretKw" S3cretKw
refused quoted "$target password='S3cret Quoted'" "S3cret Quoted"
refused uri "postgresql://velmo:S3cretUri@localhost/jobs" S3cretUri
refused uri-query "postgresql:///jobs?host=$pg_dir&password=S3cretQuery" S3cretQuery

# A database nobody serves: where is named, nothing is sent.
send_list --job-store "host=$work/nowhere port=5432 user=velmo dbname=gone" >"$work/out" 2>"$work/err"; rc=$?
[ "$rc" = 1 ] || fail "an unreachable database: exit $rc: $(cat "$work/out" "$work/err")"
grep -q "^velmo-cli: Cannot reach the job database (.*dbname=gone" "$work/err" \
  || fail "an unreachable database is not named: $(cat "$work/err")"
[ "$(accepted)" = 0 ] || fail "an unreachable database: something was sent"
[ -e "$VELMO_HOME/VELMO_DATA/Jobs.db" ] && fail "the local store was made for a shared job"
"$cli" send-list --job-store "" --devices COM400 --list "$work/list.txt" >/dev/null 2>&1
[ $? = 2 ] || fail "an empty --job-store was taken"

# The job in the shared database: listed, shown and exported from there only.
send_list --job-store "$target" --status-export "$work/run.xlsx" >"$work/out" 2>"$work/err" \
  || fail "send-list --job-store exited $?: $(cat "$work/out" "$work/err")"
id=$(sed -n 's/^Job \([0-9]*\): 3 rows to send$/\1/p' "$work/out")
[ -n "$id" ] || fail "no job number printed: $(cat "$work/out")"
[ "$(accepted)" = 3 ] || fail "expected 3 accepted, got $(accepted)"
"$cli" jobs --job-store "$target" >"$work/jobs.txt" || fail "jobs --job-store"
awk -F'\t' -v id="$id" '$1 == id && $3 == "finished" && $4 == 3 && $5 == 3 { found = 1 } END { exit !found }' \
  "$work/jobs.txt" || fail "the shared store does not list the job: $(cat "$work/jobs.txt")"
"$cli" jobs >"$work/local.txt" || fail "jobs"
[ "$(wc -l <"$work/local.txt")" = 1 ] || fail "the local store holds a shared job: $(cat "$work/local.txt")"
"$cli" jobs show "$id" --job-store "$target" --status-export "$work/show.xlsx" >"$work/show.txt" \
  || fail "jobs show --job-store: $(cat "$work/show.txt")"
[ "$(awk -F'\t' 'NR > 2 && $3 == "sent"' "$work/show.txt" | wc -l)" = 3 ] || fail "jobs show: $(cat "$work/show.txt")"
/usr/bin/python3 - "$work" <<'PY' || fail "the exports do not say the rows were sent"
import openpyxl, sys
for name in ("run.xlsx", "show.xlsx"):
    rows = list(openpyxl.load_workbook(sys.argv[1] + "/" + name).active.iter_rows(values_only=True))[1:]
    assert sorted(r[0] for r in rows) == ["+447700900001", "+447700900002", "+447700900003"], (name, rows)
    assert all(r[3] == "Message sent successfully." for r in rows), (name, rows)
PY
"$cli" jobs prune --older-than 1 --job-store "$target" >"$work/out" || fail "jobs prune --job-store"
grep -q '^0 jobs older than 1 days deleted$' "$work/out" || fail "prune: $(cat "$work/out")"
# stop is for a shared job only.
"$cli" jobs stop "$id" >/dev/null 2>&1
[ $? = 2 ] || fail "jobs stop without --job-store was taken"
"$cli" jobs show 999 --job-store "$target" >"$work/out" 2>&1
[ $? = 1 ] || fail "a missing job: $(cat "$work/out")"
echo PASS
