#!/usr/bin/env bash
# The project's private MariaDB server: its own data folder, bound to 127.0.0.1 on a free port,
# table names without regard to case, started and stopped by pid. Used by the tests, the demo
# and the benchmarks.
#
#   scripts/db.sh start [DIR]   create (first time) and start; loads schema and sample event
#   scripts/db.sh stop [DIR]    stop the server started in DIR
#   scripts/db.sh env [DIR]     print the port and accounts as shell variables
#
# DIR defaults to $KORVA_DB_DIR or build/db. The sample loader is build/tools/korva-sample-event
# (or $KORVA_SAMPLE_TOOL). Accounts: korva (SELECT only, what the display uses) and
# korva_admin (all rights on korva, for fixtures); passwords from $KORVA_DB_PASSWORD and
# $KORVA_DB_ADMIN_PASSWORD, test values by default: this server only ever listens on loopback.
set -euo pipefail
cd "$(dirname "$0")/.."

cmd=${1:-}
DIR=$(realpath -m "${2:-${KORVA_DB_DIR:-build/db}}")
PASSWORD=${KORVA_DB_PASSWORD:-korva-test}
ADMIN_PASSWORD=${KORVA_DB_ADMIN_PASSWORD:-korva-admin-test}
SAMPLE_TOOL=${KORVA_SAMPLE_TOOL:-build/tools/korva-sample-event}
SOCKET=$DIR/mysqld.sock
PIDFILE=$DIR/mysqld.pid

find_bin() {
  command -v "$1" 2>/dev/null || { [ -x "/usr/sbin/$1" ] && echo "/usr/sbin/$1"; } || {
    echo "db: $1 not found (is mariadb-server installed? scripts/install-deps.sh)" >&2
    exit 1
  }
}

running() { [ -f "$PIDFILE" ] && kill -0 "$(cat "$PIDFILE")" 2>/dev/null; }

as_root() { mariadb --no-defaults --socket="$SOCKET" -uroot "$@"; }

user_opts=()
[ "$(id -u)" -eq 0 ] && user_opts=(--user=root)

load_sample() {
  as_root korva <scripts/sql/schema.sql
  # The optional index offered to tracks with large championships (README, Performance).
  as_root korva <scripts/sql/indexes.sql
  [ -x "$SAMPLE_TOOL" ] || { echo "db: $SAMPLE_TOOL is missing (build first)" >&2; exit 1; }
  "$SAMPLE_TOOL" --port "$(cat "$DIR/port")" --user korva_admin \
    --password-env KORVA_DB_ADMIN_PASSWORD_VALUE >"$DIR/sample.log" 2>&1 ||
    { cat "$DIR/sample.log" >&2; exit 1; }
}

# Whether the server answers on 127.0.0.1 here: one started in another network namespace
# (a sealed test run that was cut short) runs, but not on this loopback.
reachable() {
  mariadb-admin --no-defaults --protocol=tcp --host=127.0.0.1 --port="$(cat "$DIR/port")" \
    --connect-timeout=2 -uroot ping >/dev/null 2>&1
}

start() {
  if running && ! reachable; then
    echo "db: the server in $DIR does not answer on this loopback (started in another network namespace?); restarting it"
    stop >/dev/null
  fi
  if running; then
    [ "${KORVA_DB_RELOAD:-0}" = 1 ] && load_sample
    echo "db: already running on port $(cat "$DIR/port")"
    return 0
  fi
  mkdir -p "$DIR"
  local fresh=0
  if [ ! -d "$DIR/data/mysql" ]; then
    fresh=1
    rm -rf "$DIR/data"
    "$(find_bin mariadb-install-db)" --no-defaults "${user_opts[@]}" --datadir="$DIR/data" \
      --auth-root-authentication-method=normal --skip-test-db --lower-case-table-names=1 \
      >"$DIR/install.log" 2>&1 || { cat "$DIR/install.log" >&2; exit 1; }
  fi
  local mariadbd
  mariadbd=$(find_bin mariadbd)
  # The port of the last start first, so that a restarted server is found where it was; then
  # a few random high ports: the first one that binds is ours.
  local previous
  previous=$(cat "$DIR/port" 2>/dev/null || true)
  for attempt in 1 2 3 4 5 6 7 8 9; do
    local port=$((20000 + RANDOM % 40000))
    [ "$attempt" = 1 ] && [ -n "$previous" ] && port=$previous
    rm -f "$SOCKET" "$PIDFILE"
    "$mariadbd" --no-defaults "${user_opts[@]}" --datadir="$DIR/data" --socket="$SOCKET" \
      --port="$port" --bind-address=127.0.0.1 --pid-file="$PIDFILE" \
      --lower-case-table-names=1 --log-error="$DIR/error.log" --skip-log-bin \
      --innodb-buffer-pool-size=256M --max-allowed-packet=64M >/dev/null 2>&1 &
    local pid=$!
    for _ in $(seq 150); do
      if mariadb-admin --no-defaults --socket="$SOCKET" -uroot ping >/dev/null 2>&1; then
        echo "$port" >"$DIR/port"
        echo "$pid" >"$PIDFILE"
        break 2
      fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  running || { echo "db: the server did not start; see $DIR/error.log" >&2; tail -5 "$DIR/error.log" >&2; exit 1; }

  as_root <<SQL
CREATE DATABASE IF NOT EXISTS korva CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
CREATE USER IF NOT EXISTS 'korva'@'localhost' IDENTIFIED BY '$PASSWORD';
CREATE USER IF NOT EXISTS 'korva'@'127.0.0.1' IDENTIFIED BY '$PASSWORD';
CREATE USER IF NOT EXISTS 'korva_admin'@'localhost' IDENTIFIED BY '$ADMIN_PASSWORD';
CREATE USER IF NOT EXISTS 'korva_admin'@'127.0.0.1' IDENTIFIED BY '$ADMIN_PASSWORD';
GRANT SELECT ON korva.* TO 'korva'@'localhost', 'korva'@'127.0.0.1';
GRANT ALL PRIVILEGES ON korva.* TO 'korva_admin'@'localhost', 'korva_admin'@'127.0.0.1';
FLUSH PRIVILEGES;
SQL
  if [ "$fresh" -eq 1 ] || [ "${KORVA_DB_RELOAD:-0}" = 1 ]; then
    load_sample
  fi
  echo "db: running on 127.0.0.1:$(cat "$DIR/port") (data in $DIR)"
}

stop() {
  if running; then
    local pid
    pid=$(cat "$PIDFILE")
    kill "$pid"
    for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -f "$PIDFILE"
  echo "db: stopped"
}

export KORVA_DB_ADMIN_PASSWORD_VALUE=$ADMIN_PASSWORD
case "$cmd" in
  start) start ;;
  stop) stop ;;
  env)
    echo "KORVA_DB_PORT=$(cat "$DIR/port" 2>/dev/null || echo 0)"
    echo "KORVA_DB_USER=korva"
    echo "KORVA_DB_ADMIN_USER=korva_admin"
    ;;
  *) echo "usage: scripts/db.sh start|stop|env [DIR]" >&2; exit 2 ;;
esac
