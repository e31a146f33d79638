#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests: its own data folder and Unix
# socket in a short folder under /tmp, no TCP port, trust authentication for
# its one role "printara". Run as root it runs the server as "nobody" (the
# server refuses to run as root). Separate DIRs run side by side.
#
#   pg-test-server.sh start DIR   start it; fails, saying why, when it cannot
#   pg-test-server.sh stop DIR    stop it and remove its data
#
# Clients read DIR/conninfo (a libpq connection string without dbname).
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
    if [ -f "$t/data/postmaster.pid" ]; then
      as_owner "$bin/pg_ctl" -D "$t/data" -m immediate -w -t 20 stop >/dev/null 2>&1 || true
      # A server whose pg_ctl could not reach it: by its own pid file.
      local pid
      pid=$(head -n 1 "$t/data/postmaster.pid" 2>/dev/null || true)
      if [ -n "$pid" ]; then end_process "$pid" QUIT; fi
    fi
    case "$t" in /tmp/printara-pg.*) rm -rf "$t" ;; esac
    rm -f "$dir/tmpdir"
  fi
  rm -f "$dir/conninfo"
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
max_connections = 60
shared_buffers = 32MB
CONF
if ! as_owner "$bin/pg_ctl" -D "$t/data" -l "$t/log/server.log" -w -t 30 start >"$t/pg_ctl.out" 2>&1; then
  why=$(cat "$t/pg_ctl.out"; tail -n 20 "$t/log/server.log" 2>/dev/null || true)
  stop
  fail "the server did not start: $why"
fi
echo "host=$t/sock user=printara" > "$dir/conninfo"
setsid bash "$0" watch "$dir" "$t" "$PPID" </dev/null >/dev/null 2>&1 &
echo "pg-test-server: listening on $t/sock"
