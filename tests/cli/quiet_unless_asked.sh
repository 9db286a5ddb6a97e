#!/usr/bin/env bash
# The user's terminal gets no trace: velmo-cli send, send-list and scan
# against a velmo-simmodem program write nothing on the error output unless
# the trace is asked for (--verbose, VELMO_TRACE), and then only lines of
# the velmo.* categories.
set -u
cli=$1
simmodem=$2
. "$(dirname "$0")/simulator.sh"

export VELMO_HOME=$work/home
mkdir -p "$VELMO_HOME"
unset VELMO_TRACE QT_LOGGING_RULES QT_MESSAGE_PATTERN
start_simulator
long=$(printf 'Long message %.0s' $(seq 20))
printf '+447700900001\n+447700900002\n+447700900003\n' >"$work/list.txt"

# run NAME COMMAND...: status, output and error output of one run, kept apart.
run() {
  local name=$1; shift
  "$@" >"$work/$name.out" 2>"$work/$name.err"
  echo $? >"$work/$name.rc"
}
quiet() { # NAME: succeeded and wrote nothing on the error output
  [ "$(cat "$work/$1.rc")" = 0 ] || fail "$1 exited $(cat "$work/$1.rc"): $(cat "$work/$1.out" "$work/$1.err")"
  [ -s "$work/$1.err" ] && fail "$1 wrote on the error output: $(head -5 "$work/$1.err")"
  return 0
}
traced() { # NAME CATEGORY: succeeded, traced CATEGORY, and every line of the error output is a trace line
  [ "$(cat "$work/$1.rc")" = 0 ] || fail "$1 exited $(cat "$work/$1.rc"): $(cat "$work/$1.out" "$work/$1.err")"
  grep -q "^velmo\.$2: " "$work/$1.err" || fail "$1 has no velmo.$2 trace: $(head -5 "$work/$1.err")"
  grep -v '^velmo\.[a-z]*: ' "$work/$1.err" | grep -q . && fail "$1 wrote more than trace lines: $(grep -v '^velmo\.[a-z]*: ' "$work/$1.err" | head -5)"
  return 0
}

run send "$cli" send COM400 +447700900123 "$long" --fast
quiet send
run send_text "$cli" send COM400 +447700900124 "$long" --text-mode --fast
quiet send_text
run send_list "$cli" send-list --devices COM400 --list "$work/list.txt" --message "$long" --fast --save-sent-items
quiet send_list
run scan "$cli" scan --ports COM400 --fast
quiet scan

run send_verbose "$cli" send COM400 +447700900125 "$long" --fast --verbose
traced send_verbose modem
run send_list_verbose "$cli" --verbose send-list --devices COM400 --list "$work/list.txt" --message "$long" --fast
traced send_list_verbose modem
run scan_verbose "$cli" scan --verbose --ports COM400 --fast
traced scan_verbose devices

# VELMO_TRACE: all of it, or the categories named.
VELMO_TRACE=1 run send_env "$cli" send COM400 +447700900126 "$long" --fast
traced send_env modem
VELMO_TRACE=devices run scan_env "$cli" scan --ports COM400 --fast
traced scan_env devices
grep -q '^velmo\.modem: ' "$work/scan_env.err" && fail "VELMO_TRACE=devices traced the modem too"
VELMO_TRACE=0 run send_off "$cli" send COM400 +447700900127 "$long" --fast
quiet send_off
# Qt's own rules work too.
QT_LOGGING_RULES="velmo.modem.debug=true" run send_rules "$cli" send COM400 +447700900128 "$long" --fast
grep -q 'message of 2 part' "$work/send_rules.err" || fail "QT_LOGGING_RULES did not turn the trace on: $(cat "$work/send_rules.err")"

# Every trace line in the sources goes through a category (qCDebug), never
# straight to the terminal.
src=$(cd "$(dirname "$0")/../../src" && pwd)
bare=$(grep -rnE '\bq(Debug|Info|Warning|Critical)\(' "$src" --include='*.cpp' --include='*.h')
[ -z "$bare" ] || fail "trace outside a category: $bare"
exit 0
