# What the private test servers share, sourced by each with its arguments:
# the command and the folder (made absolute), how they fail, and how they end
# a process they started. The sourcing script sets `name` first, and `log` to
# its server's log file if it has one.
cmd=${1:-}; dir=${2:-}
if [ -z "$cmd" ] || [ -z "$dir" ]; then
  echo "usage: $0 start|stop DIR" >&2
  exit 2
fi
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

# Says why (with the end of the server's log, if there is one) and exits 1.
fail() {
  echo "$name: $*" >&2
  if [ -n "${log:-}" ] && [ -s "$log" ]; then
    echo "--- $log:" >&2
    tail -n 20 "$log" >&2
  fi
  exit 1
}

# end_process PID [SIGNAL]: signals it (TERM by default), waits up to 5 s for it
# to go, then kills it.
end_process() {
  local pid=$1
  kill -0 "$pid" 2>/dev/null || return 0
  kill "-${2:-TERM}" "$pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
}

# watch_owner TMP PID: runs the sourcing script's `stop` once PID is gone,
# unless the server in TMP (as "$dir/tmpdir" names it) was stopped, or
# replaced by a later start, before.
watch_owner() {
  while kill -0 "$2" 2>/dev/null && [ "$(cat "$dir/tmpdir" 2>/dev/null)" = "$1" ]; do sleep 1; done
  if [ "$(cat "$dir/tmpdir" 2>/dev/null)" = "$1" ]; then stop; fi
}
