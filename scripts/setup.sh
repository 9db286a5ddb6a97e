#!/usr/bin/env bash
# Installs what Velmo needs on Debian 12, builds it, then runs the program or
# every test.
#   bash scripts/setup.sh run    # install, build, start "velmo --demo"
#   bash scripts/setup.sh test   # install, build, run every test
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$here/build"
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libzip-dev zlib1g-dev libxlsxwriter-dev libgsf-1-dev libsqlite3-dev
  # The shared job store's client library, and the server its tests start a
  # private cluster of (initdb and pg_ctl).
  libpq-dev postgresql
  python3 python3-openpyxl python3-xlwt python3-xlrd
  desktop-file-utils appstream man-db dpkg-dev
)
# The part-limit test decodes PDUs with node-pdu (npm): Debian's node and npm,
# unless a node that brings its own npm is installed already (such a node
# package conflicts with Debian's npm).
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  packages+=(nodejs npm)
fi

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

build_all() {
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$build" -j"$(nproc)"
}

case "${1:-}" in
  run)
    install_packages
    build_all
    exec "$build/src/velmo" --demo
    ;;
  test)
    install_packages
    build_all
    ctest --test-dir "$build" --output-on-failure -j2
    ;;
  *)
    echo "usage: bash scripts/setup.sh run|test" >&2
    exit 2
    ;;
esac
