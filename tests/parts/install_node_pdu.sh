#!/usr/bin/env bash
# Installs node-pdu, an SMS PDU decoder this project did not write, into DIR
# (a folder of the build tree) at the version package-lock.json pins, so the
# part-limit test can decode what the simulated modem received. Does nothing
# when that version is there already.
#   bash tests/parts/install_node_pdu.sh build/tests/node-pdu
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# = 1 ] || { echo "usage: install_node_pdu.sh DIR" >&2; exit 2; }
mkdir -p "$1"
dir=$(cd "$1" && pwd) # node's require takes absolute paths
for tool in node npm; do
  if ! command -v "$tool" >/dev/null; then
    echo "FAIL: '$tool' is not installed; 'bash scripts/setup.sh test' installs it (Debian packages nodejs and npm)" >&2
    exit 1
  fi
done
version() { node -p 'try { require(process.argv[1]).version } catch (e) { "" }' "$1"; }
want=$(node -p 'require(process.argv[1]).packages["node_modules/node-pdu"].version' "$here/package-lock.json")
if [ "$(version "$dir/node_modules/node-pdu/package.json")" != "$want" ] \
   || ! cmp -s "$here/package-lock.json" "$dir/package-lock.json"; then
  cp "$here/package.json" "$here/package-lock.json" "$dir/"
  if ! (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error); then
    echo "FAIL: npm could not install node-pdu $want into $dir" >&2
    exit 1
  fi
fi
node -e 'require(process.argv[1])' "$dir/node_modules/node-pdu"
echo "node-pdu $want is ready in $dir"
