#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests: its own data folder and Unix
# socket in a short folder under /tmp, no TCP port, trust authentication for
# its one role "printara". Run as root it runs the server as "nobody" (the
# server refuses to run as root). Separate DIRs run side by side.
#
#   pg-test-server.sh start DIR [--standby]
#                                 start it; fails, saying why, when it cannot.
#                                 --standby: and a hot standby of it, made with
#                                 pg_basebackup -R and streaming from it
#   pg-test-server.sh stop DIR    stop it (and its standby) and remove their data
#
# Clients read DIR/conninfo (a libpq connection string without dbname), and
# DIR/standby-conninfo for the standby.
# The cluster also goes when the program that started it (the test runner)
# ends without stopping it, interrupted or killed: a watcher stops it then.
set -euo pipefail

name=pg-test-server
. "$(dirname "$0")/test-server-common.sh" "$@"
bin=${PR_PG_BIN:-/usr/lib/postgresql/15/bin}

# Runs a server program as the cluster's owner.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u nobody -- "$@"
  else
    "$@"
  fi
}

stop() {
  if [ -f "$dir/tmpdir" ]; then
    local t
    t=$(cat "$dir/tmpdir")
    local data
    for data in "$t/standby" "$t/data"; do
      if [ -f "$data/postmaster.pid" ]; then
        as_owner "$bin/pg_ctl" -D "$data" -m immediate -w -t 20 stop >/dev/null 2>&1 || true
        # A server whose pg_ctl could not reach it: by its own pid file.
        local pid
        pid=$(head -n 1 "$data/postmaster.pid" 2>/dev/null || true)
        if [ -n "$pid" ]; then end_process "$pid" QUIT; fi
      fi
    done
    case "$t" in /tmp/printara-pg.*) rm -rf "$t" ;; esac
    rm -f "$dir/tmpdir"
  fi
  rm -f "$dir/conninfo" "$dir/standby-conninfo"
}

case "$cmd" in
stop)
  stop
  exit 0
  ;;
watch)
  # watch DIR TMP PID: stops the cluster in TMP once PID is gone, unless it was
  # stopped (or replaced by a later start) before.
  watch_owner "${3:-}" "${4:-}"
  exit 0
  ;;
start) ;;
*)
  echo "usage: $0 start|stop DIR" >&2
  exit 2
  ;;
esac

[ -x "$bin/initdb" ] && [ -x "$bin/pg_ctl" ] ||
  fail "the PostgreSQL server programs are not in $bin (Debian package postgresql; scripts/setup.sh installs it)"
[ "${3:-}" != "--standby" ] || [ -x "$bin/pg_basebackup" ] ||
  fail "pg_basebackup is not in $bin (Debian package postgresql-client; scripts/setup.sh installs postgresql)"
if [ "$(id -u)" -eq 0 ]; then
  command -v runuser >/dev/null || fail "runuser is missing (Debian package util-linux): the server cannot run as root"
  id nobody >/dev/null 2>&1 || fail "there is no user nobody to run the server as"
fi

stop # whatever an earlier, interrupted run left

t=$(mktemp -d /tmp/printara-pg.XXXXXX)
echo "$t" > "$dir/tmpdir"
mkdir "$t/data" "$t/sock" "$t/log"
if [ "$(id -u)" -eq 0 ]; then chown nobody: "$t/data" "$t/sock" "$t/log"; fi
chmod 0755 "$t"

if ! as_owner "$bin/initdb" -D "$t/data" -U printara --auth=trust -E UTF8 --locale=C.UTF-8 --no-sync \
    >"$t/initdb.log" 2>&1; then
  why=$(tail -n 20 "$t/initdb.log")
  stop
  fail "initdb failed: $why"
fi
# Unix socket only; small and quick, durability is of no use here.
cat >> "$t/data/postgresql.conf" <<CONF
listen_addresses = ''
unix_socket_directories = '$t/sock'
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 100
shared_buffers = 32MB
CONF
# start_server DATA NAME: starts the server of DATA, logging to log/NAME.log.
start_server() {
  if ! as_owner "$bin/pg_ctl" -D "$1" -l "$t/log/$2.log" -w -t 30 start >"$t/pg_ctl-$2.out" 2>&1; then
    why=$(cat "$t/pg_ctl-$2.out"; tail -n 20 "$t/log/$2.log" 2>/dev/null || true)
    stop
    fail "the $2 did not start: $why"
  fi
}
start_server "$t/data" server
setsid bash "$0" watch "$dir" "$t" "$PPID" </dev/null >/dev/null 2>&1 &

if [ "${3:-}" = "--standby" ]; then
  # A copy of the running primary that streams from it over its socket (initdb's
  # trust rules admit local replication) and answers read-only queries.
  mkdir "$t/standby" "$t/ssock"
  if [ "$(id -u)" -eq 0 ]; then chown nobody: "$t/standby" "$t/ssock"; fi
  chmod 0700 "$t/standby"
  if ! as_owner "$bin/pg_basebackup" -D "$t/standby" -h "$t/sock" -U printara -R -X stream -c fast --no-sync \
      >"$t/basebackup.log" 2>&1; then
    why=$(tail -n 20 "$t/basebackup.log")
    stop
    fail "pg_basebackup failed: $why"
  fi
  cat >> "$t/standby/postgresql.conf" <<CONF
unix_socket_directories = '$t/ssock'
hot_standby = on
CONF
  start_server "$t/standby" standby
  echo "host=$t/ssock user=printara" > "$dir/standby-conninfo"
  echo "pg-test-server: standby listening on $t/ssock"
fi
echo "host=$t/sock user=printara" > "$dir/conninfo"
echo "pg-test-server: listening on $t/sock"
