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

# start_simulator [velmo-simmodem options...]
start_simulator() {
  "$simmodem" --link "$work/modem" --quiet "$@" >"$work/sim.out" 2>"$work/sim.err" &
  sim_pid=$!
  for _ in $(seq 100); do
    grep -q 'serving' "$work/sim.out" 2>/dev/null && break
    sleep 0.05
  done
  grep -q 'serving' "$work/sim.out" || fail "simulator did not start: $(cat "$work/sim.err")"
  export VELMO_COM_MAP="COM400=$work/modem"
}
