# Sourced by the checks of shared jobs: a private PostgreSQL cluster in a
# temporary folder, reached only through a Unix socket there (no network
# port). initdb refuses root, so as root the cluster runs as the packaged
# `postgres` account (or `nobody`), which owns the folder. The caller's exit
# trap calls stop_pg_cluster.
pg_dir=
pg_as=()

# start_pg_cluster: initdb and pg_ctl start; false with the reason on stdout.
start_pg_cluster() {
  local bin account
  bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
  [ -x "$bin/initdb" ] || { echo "initdb not found: install postgresql (bash scripts/setup.sh test does)"; return 1; }
  pg_bin=$bin
  pg_dir=$(mktemp -d /tmp/velmo-pg-XXXXXX)
  if [ "$(id -u)" = 0 ]; then
    account=postgres
    id "$account" >/dev/null 2>&1 || account=nobody
    chown "$account" "$pg_dir" || { echo "cannot give $pg_dir to $account"; return 1; }
    pg_as=(runuser -u "$account" --)
  fi
  (cd "$pg_dir" && "${pg_as[@]}" "$pg_bin/initdb" -D "$pg_dir/data" -U velmo -A trust -E UTF8 --no-locale --no-sync \
     >"$pg_dir/initdb.log" 2>&1) || { echo "initdb failed: $(cat "$pg_dir/initdb.log")"; return 1; }
  (cd "$pg_dir" && "${pg_as[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/log" -W start \
     -o "-c listen_addresses='' -c unix_socket_directories='$pg_dir' -c fsync=off" >/dev/null 2>&1) \
    || { echo "pg_ctl start failed: $(cat "$pg_dir/log" 2>/dev/null)"; return 1; }
  local until=$((SECONDS + 60))
  until "$pg_bin/pg_isready" -q -h "$pg_dir" -p 5432; do
    [ "$SECONDS" -ge "$until" ] && { echo "the cluster did not start: $(cat "$pg_dir/log")"; return 1; }
    sleep 0.05
  done
}

# pg_target DBNAME: the connection string of database DBNAME over the socket.
pg_target() {
  echo "host=$pg_dir port=5432 user=velmo dbname=$1"
}

# pg_new_database DBNAME: creates it.
pg_new_database() {
  "$pg_bin/createdb" -h "$pg_dir" -p 5432 -U velmo "$1"
}

stop_pg_cluster() {
  [ -n "$pg_dir" ] || return 0
  [ -f "$pg_dir/data/postmaster.pid" ] \
    && (cd "$pg_dir" && "${pg_as[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -m immediate -w stop >/dev/null 2>&1)
  rm -rf "$pg_dir"
  pg_dir=
}
