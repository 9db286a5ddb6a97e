#!/usr/bin/env bash
# velmo-cli send-list --save-sent-items with a sent items store that cannot
# be written: refused before any port is opened, unless --even-if-unsaved,
# and then the summary says how many records were not saved.
set -u
cli=$1
simmodem=$2
. "$(dirname "$0")/simulator.sh"

export VELMO_HOME=$work/home
data=$VELMO_HOME/VELMO_DATA
store=$data/SentItem.kavri
mkdir -p "$data"
start_simulator --record "$work/sent.jsonl"
printf '+447700900001\n+447700900002\n+447700900003\n' >"$work/list.txt"
send_list() { "$cli" send-list --devices COM400 --list "$work/list.txt" --message "Hello" --fast "$@"; }
accepted() { cat "$work/sent.jsonl" 2>/dev/null | wc -l; }

# check_refused WHY: refused with the reason, nothing sent
check_refused() {
  send_list --save-sent-items >"$work/out" 2>"$work/err"; rc=$?
  [ "$rc" != 0 ] || fail "$1: send-list went on: $(cat "$work/out")"
  grep -q "^velmo-cli: Sent items cannot be saved: .*$1" "$work/err" || fail "no reason given: $(cat "$work/err")"
  grep -q -- '--even-if-unsaved' "$work/err" || fail "the way to go on is not named: $(cat "$work/err")"
  [ "$(accepted)" = 0 ] || fail "$1: something was sent"
}

# A folder where the store should be.
mkdir "$store"
check_refused "Is a directory"
# Told to go on: everything is sent, and the summary counts what was not saved.
send_list --save-sent-items --even-if-unsaved >"$work/out" 2>"$work/err" || fail "even-if-unsaved exited $?: $(cat "$work/out" "$work/err")"
grep -q "^velmo-cli: Sent items cannot be saved: " "$work/err" || fail "no warning: $(cat "$work/err")"
grep -q '^3 rows not saved in the sent items$' "$work/out" || fail "summary: $(cat "$work/out")"
[ "$(accepted)" = 3 ] || fail "expected 3 accepted, got $(accepted)"
# Without --save-sent-items nothing is asked of the store.
send_list >"$work/out" 2>"$work/err" || fail "without saving exited $?: $(cat "$work/err")"
[ -s "$work/err" ] && fail "a warning without --save-sent-items: $(cat "$work/err")"
grep -q 'not saved' "$work/out" && fail "records counted as unsaved without --save-sent-items: $(cat "$work/out")"
rmdir "$store"
rm -f "$work/sent.jsonl"

# A store that is not a Unicode text file cannot take a record either.
printf 'old ANSI text\r\n' >"$store"
check_refused "not a Unicode text file"
rm -f "$store"

# A writable store: no warning, every record saved; the check leaves no file behind.
send_list --save-sent-items >"$work/out" 2>"$work/err" || fail "a writable store exited $?: $(cat "$work/err")"
[ -s "$work/err" ] && fail "a warning for a writable store: $(cat "$work/err")"
"$cli" sent-items | grep -c Hello | grep -qx 3 || fail "sent items: $("$cli" sent-items)"
exit 0
