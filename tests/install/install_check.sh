#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop and a
# packager look at: the desktop entry, the metainfo, the man pages, and that
# the installed command line runs from there.
#   install_check.sh BUILD_DIR
set -uo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log"; rm -f "$prefix.log"; exit 1; }
rm -f "$prefix.log"

for program in velmo velmo-cli velmo-simmodem; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed"
done
desktop=$prefix/share/applications/org.velmo.Velmo.desktop
metainfo=$prefix/share/metainfo/org.velmo.Velmo.metainfo.xml
[ -f "$prefix/share/icons/hicolor/scalable/apps/velmo.svg" ] || fail "the icon is not installed"
python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' \
  "$prefix/share/icons/hicolor/scalable/apps/velmo.svg" || fail "the icon is not well-formed XML"

out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate says: $out"
out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || fail "appstreamcli validate: $out"

for page in velmo velmo-cli velmo-simmodem; do
  file=$prefix/share/man/man1/$page.1.gz
  [ -f "$file" ] || { fail "man page $page is missing"; continue; }
  err=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
  [ -z "$err" ] || fail "man $page warns: $err"
  MANWIDTH=80 man -l "$file" 2>/dev/null | grep "$page" >/dev/null || fail "man $page renders nothing"
done

# The installed programs run from the prefix and answer --help and --version.
cli=$prefix/bin/velmo-cli
"$cli" --help | grep 'velmo-cli scan' >/dev/null || fail "velmo-cli --help lists no commands"
"$cli" --version | grep -Eq '^velmo-cli [0-9]+\.[0-9]+\.[0-9]+$' || fail "velmo-cli --version: $("$cli" --version 2>&1)"
for command in ports at pdu report send phonebook scan import sent-items templates exclusion; do
  out=$("$cli" "$command" --help 2>&1); status=$?
  [ $status -eq 0 ] || fail "velmo-cli $command --help ended with $status"
  grep -q "velmo-cli $command" <<<"$out" || fail "velmo-cli $command --help: $out"
done
"$cli" no-such-command >/dev/null 2>&1; [ $? -eq 2 ] || fail "an unknown command is not a usage error"
"$prefix/bin/velmo-simmodem" --help >/dev/null 2>&1 || fail "velmo-simmodem --help"

if [ $failures -eq 0 ]; then echo "install check passed"; fi
exit $((failures > 0))
