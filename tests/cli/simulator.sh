# Sourced by the command-line checks: a work folder, failure reporting, and a
# velmo-simmodem program serving COM400 through VELMO_COM_MAP.
# Needs: $simmodem.
work=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# wait_for SECONDS COMMAND...: polls until COMMAND succeeds; false once
# SECONDS have passed (a bound for a hung program, not a wait).
wait_for() {
  local until=$((SECONDS + $1)); shift
  until "$@"; do
    [ "$SECONDS" -ge "$until" ] && return 1
    sleep 0.05
  done
}

# start_simulator [velmo-simmodem options...]
start_simulator() {
  # The output of a simulator started before is gone first: the new one's
  # shell opens the file only once it runs, and must not be taken for it.
  rm -f "$work/sim.out" "$work/sim.err"
  "$simmodem" --link "$work/modem" --quiet "$@" >"$work/sim.out" 2>"$work/sim.err" &
  sim_pid=$!
  wait_for 30 grep -q 'serving' "$work/sim.out" 2>/dev/null \
    || fail "simulator did not start: $(cat "$work/sim.err" 2>/dev/null)"
  export VELMO_COM_MAP="COM400=$work/modem"
}
