#!/usr/bin/env bash
# A private X server (Xvfb) for the tests that need a real display: on the
# first free display number from 90 up, no TCP, its own authority file, its
# display name in DIR/display for the test to read. Several build folders can
# run theirs side by side.
#
#   xvfb-test-server.sh start DIR   start it; fails, saying why, when it cannot
#   xvfb-test-server.sh stop DIR    stop it and remove what it added
set -euo pipefail

name=xvfb-test-server
. "$(dirname "$0")/test-server-common.sh" "$@"
log="$dir/xvfb.log"

stop() {
  if [ -f "$dir/xvfb.pid" ]; then
    end_process "$(cat "$dir/xvfb.pid")"
    rm -f "$dir/xvfb.pid"
  fi
  rm -f "$dir/display" "$dir/Xauthority"
}

case "$cmd" in
start)
  command -v Xvfb >/dev/null || fail "Xvfb is not installed (Debian: xvfb; scripts/setup.sh installs it)"
  stop
  : >"$dir/xvfb.log"
  for n in $(seq 90 189); do
    # A number is taken while its lock file or socket exists.
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp -noreset >>"$dir/xvfb.log" 2>&1 &
    pid=$!
    for _ in $(seq 100); do
      [ -S "/tmp/.X11-unix/X$n" ] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    if [ -S "/tmp/.X11-unix/X$n" ] && kill -0 "$pid" 2>/dev/null; then
      echo "$pid" >"$dir/xvfb.pid"
      echo ":$n" >"$dir/display"
      exit 0
    fi
    # Lost a race for the number to another server, or it did not start: next one.
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  fail "no X server could be started on displays :90 to :189"
  ;;
stop)
  stop
  ;;
*)
  echo "usage: $0 start|stop DIR" >&2
  exit 2
  ;;
esac
