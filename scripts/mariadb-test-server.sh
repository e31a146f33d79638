#!/usr/bin/env bash
# A throwaway MariaDB server for the tests: its own data folder and Unix
# socket in a short folder under /tmp, no TCP (skip-networking), one database
# "printara" and one user "printara" without a password, reachable only
# through that socket. Run as root it runs the server as "nobody". Separate
# DIRs run side by side.
#
#   mariadb-test-server.sh start DIR   start it; fails, saying why, when it cannot
#   mariadb-test-server.sh stop DIR    stop it and remove its data
#
# Clients read DIR/socket (the socket's path). The server also goes when the
# program that started it ends without stopping it: a watcher stops it then.
set -euo pipefail

name=mariadb-test-server
. "$(dirname "$0")/test-server-common.sh" "$@"

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi
}

stop() {
  if [ -f "$dir/tmpdir" ]; then
    local t pid
    t=$(cat "$dir/tmpdir")
    pid=$(cat "$t/mariadbd.pid" 2>/dev/null || true)
    if [ -n "$pid" ]; then end_process "$pid" TERM; fi
    case "$t" in /tmp/printara-my.*) rm -rf "$t" ;; esac
    rm -f "$dir/tmpdir"
  fi
  rm -f "$dir/socket"
}

case "$cmd" in
stop) stop; exit 0 ;;
watch)
  watch_owner "${3:-}" "${4:-}"
  exit 0
  ;;
start) ;;
*) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac

server=$(command -v mariadbd || echo /usr/sbin/mariadbd)
[ -x "$server" ] && command -v mariadb-install-db >/dev/null ||
  fail "the MariaDB server programs are missing (Debian package mariadb-server; scripts/setup.sh installs it)"
if [ "$(id -u)" -eq 0 ]; then
  command -v runuser >/dev/null || fail "runuser is missing (Debian package util-linux)"
fi

stop

t=$(mktemp -d /tmp/printara-my.XXXXXX)
echo "$t" > "$dir/tmpdir"
mkdir "$t/data"
if [ "$(id -u)" -eq 0 ]; then chown nobody: "$t" "$t/data"; fi
chmod 0755 "$t"
log=$t/server.log
# Only the server's own settings: no my.cnf of the machine is read.
cat > "$t/my.cnf" <<CONF
[mariadbd]
datadir=$t/data
socket=$t/sock
pid-file=$t/mariadbd.pid
log-error=$log
skip-networking
skip-name-resolve
innodb_buffer_pool_size=32M
innodb_log_file_size=16M
innodb_flush_log_at_trx_commit=0
character-set-server=utf8mb4
collation-server=utf8mb4_bin
default-time-zone=+00:00
# Table names and their aliases without regard to case, as the report
# library's SQL spells them ("Documents", "RNend" beside "RNEnd").
lower_case_table_names=1
CONF
if ! as_owner mariadb-install-db --defaults-file="$t/my.cnf" --auth-root-authentication-method=socket \
    --skip-test-db >"$t/install.log" 2>&1; then
  why=$(tail -n 20 "$t/install.log"); stop; fail "mariadb-install-db failed: $why"
fi
as_owner "$server" --defaults-file="$t/my.cnf" >/dev/null 2>&1 </dev/null &
for _ in $(seq 300); do [ -S "$t/sock" ] && break; sleep 0.1; done
[ -S "$t/sock" ] || { stop; fail "the server did not start"; }
# The server's superuser is the OS user it runs as (unix_socket): that one
# makes the tests' database and user.
admin=$(id -u); [ "$admin" -eq 0 ] && admin_cmd=(runuser -u nobody --) || admin_cmd=()
if ! "${admin_cmd[@]}" mariadb --no-defaults --socket="$t/sock" -u "$( [ "$(id -u)" -eq 0 ] && echo nobody || id -un)" \
    -e "CREATE DATABASE printara CHARACTER SET utf8mb4 COLLATE utf8mb4_bin;
        CREATE USER printara@localhost IDENTIFIED BY '';
        GRANT ALL ON printara.* TO printara@localhost;" >"$t/setup.log" 2>&1; then
  why=$(cat "$t/setup.log"); stop; fail "could not make the test database: $why"
fi
echo "$t/sock" > "$dir/socket"
setsid bash "$0" watch "$dir" "$t" "$PPID" </dev/null >/dev/null 2>&1 &
echo "mariadb-test-server: listening on $t/sock"
