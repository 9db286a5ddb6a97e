#!/usr/bin/env bash
# velmo-cli against a velmo-simmodem program on a pseudo-terminal, through
# VELMO_COM_MAP, the way a user diagnoses a modem.
set -u
cli=$1
simmodem=$2
. "$(dirname "$0")/simulator.sh"

start_simulator

out=$("$cli" at --timeout 300 COM400 AT+CGMI AT+CGSN) || fail "at exited $?: $out"
echo "$out" | grep -q '^Velmo$' || fail "no manufacturer in: $out"
echo "$out" | grep -q '^356938035643809$' || fail "no IMEI in: $out"

# A device path works as well as a COM name.
"$cli" at --timeout 300 "$work/modem" AT >/dev/null || fail "at by device path"
# Also one no COM number names: the link, and the pseudo-terminal it points to.
VELMO_COM_MAP= "$cli" at --timeout 300 "$work/modem" AT >/dev/null || fail "at by an unmapped device path"
VELMO_COM_MAP= "$cli" at --timeout 300 "$(readlink "$work/modem")" AT >/dev/null || fail "at by the pseudo-terminal"

# A command the modem refuses gives a non-zero status.
"$cli" at --timeout 300 COM400 AT+NOSUCH >"$work/refused.out" && fail "refused command reported success"
grep -q 'ERROR' "$work/refused.out" || fail "no ERROR shown: $(cat "$work/refused.out")"

# The mapped port is listed with its COM number.
"$cli" ports | grep -q "^COM400 - " || fail "COM400 not listed: $("$cli" ports)"

# An unopenable port: a clear error and a failure status.
err=$("$cli" at --timeout 300 COM399 AT 2>&1 >/dev/null) && fail "absent port reported success"
echo "$err" | grep -q 'COM399' || fail "error does not name the port: $err"

# Bad usage.
"$cli" at 2>/dev/null; [ $? -eq 2 ] || fail "usage error status"
