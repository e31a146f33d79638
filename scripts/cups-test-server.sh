#!/usr/bin/env bash
# A private CUPS scheduler for the printer tests: its own configuration,
# spool, logs and listening socket under DIR, one cups-pdf queue as its
# default destination, PDFs written to DIR/out. It never touches the
# machine's own scheduler, and runs in separate build folders side by side.
#
#   cups-test-server.sh start DIR   start it; fails, saying why, when it cannot
#   cups-test-server.sh stop DIR    stop it and remove what it added
#
# Clients reach it with CUPS_SERVER=DIR/s (the socket; a link to one in a
# short folder under /tmp, as a local socket's path is limited to 107 bytes).
#
# cups-pdf reads its settings from /etc/cups/cups-pdf-<queue>.conf for a
# device URI cups-pdf:/<queue> (the folder is built into the backend), so the
# queue gets a name of its own and that one file is added there and removed
# again on stop.
#
# The scheduler keeps every job's document in DIR/spool (d<job>-001): the PDF
# the client sent, which reads back as text with its positions. The PDF that
# cups-pdf writes goes through PostScript and Ghostscript, which keep the
# page and its drawing but lose most of the fonts' mapping to text;
# pdftocairo as the PostScript renderer keeps the most of it.
set -euo pipefail

name=cups-test-server
. "$(dirname "$0")/test-server-common.sh" "$@"
log="$dir/log/error_log"
sock="$dir/s"

stop() {
  if [ -f "$dir/cupsd.pid" ]; then
    end_process "$(cat "$dir/cupsd.pid")"
    rm -f "$dir/cupsd.pid"
  fi
  if [ -f "$dir/queue" ]; then
    rm -f "/etc/cups/cups-pdf-$(cat "$dir/queue").conf"
    rm -f "$dir/queue"
  fi
  rm -f "$sock"
  if [ -f "$dir/sockdir" ]; then
    rm -rf "$(cat "$dir/sockdir")"
    rm -f "$dir/sockdir"
  fi
}

case "$cmd" in
stop)
  stop
  exit 0
  ;;
start) ;;
*)
  echo "usage: $0 start|stop DIR" >&2
  exit 2
  ;;
esac

command -v cupsd >/dev/null || fail "cupsd is not installed (Debian package cups; scripts/setup.sh installs it)"
[ -x /usr/lib/cups/backend/cups-pdf ] || fail "the cups-pdf backend is missing (Debian package printer-driver-cups-pdf)"
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
[ -f "$ppd" ] || fail "$ppd is missing (Debian package printer-driver-cups-pdf)"
[ "$(id -u)" -eq 0 ] || fail "the cups-pdf backend runs only under a scheduler started as root"
[ -d /etc/cups ] && [ -w /etc/cups ] || fail "/etc/cups is not writable: cups-pdf reads its queue settings there"

stop # whatever an earlier run left
rm -rf "$dir/etc" "$dir/spool" "$dir/cache" "$dir/state" "$dir/log" "$dir/out" "$dir/pdfspool"
mkdir -p "$dir/etc/ppd" "$dir/spool/tmp" "$dir/cache" "$dir/state" "$dir/log" "$dir/out" "$dir/pdfspool"
# The scheduler hands files to filters running as lp.
chmod 0755 "$dir" "$dir/etc" "$dir/etc/ppd" "$dir/cache" "$dir/state" "$dir/log" "$dir/out"
chmod 0710 "$dir/spool"; chgrp lp "$dir/spool"
chmod 1777 "$dir/spool/tmp" "$dir/pdfspool"

sockdir=$(mktemp -d /tmp/printara-cups.XXXXXX)
echo "$sockdir" > "$dir/sockdir"
ln -s "$sockdir/s" "$sock"

queue="printara-test-$(od -An -N4 -tx4 /dev/urandom | tr -d ' ')"
echo "$queue" > "$dir/queue"

cat > "$dir/etc/cupsd.conf" <<CONF
Listen $sockdir/s
Browsing No
BrowseLocalProtocols none
DefaultShared No
WebInterface No
LogLevel info
MaxLogSize 0
PreserveJobFiles Yes
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
    Allow all
  </Limit>
</Policy>
CONF
cat > "$dir/etc/cups-files.conf" <<CONF
ServerRoot $dir/etc
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
SystemGroup root
Printcap $dir/state/printcap
CONF
cat > "/etc/cups/cups-pdf-$queue.conf" <<CONF
Out $dir/out
AnonDirName $dir/out
Spool $dir/pdfspool
Log $dir/log
Grp root
UserUMask 0022
Label 0
CONF

# Foreground, detached from the caller's terminal and process group, so the
# test runner's end does not take it down halfway and stop() finds it by pid.
setsid cupsd -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" </dev/null >"$dir/log/cupsd.out" 2>&1 &
echo $! > "$dir/cupsd.pid"
for _ in $(seq 100); do
  [ -S "$sock" ] && lpstat -h "$sock" -r >/dev/null 2>&1 && break
  kill -0 "$(cat "$dir/cupsd.pid")" 2>/dev/null || { why=$(cat "$dir/log/cupsd.out"); stop; fail "cupsd exited at start: $why"; }
  sleep 0.1
done
lpstat -h "$sock" -r >/dev/null 2>&1 || { stop; fail "cupsd did not answer on $sock within 10 s"; }

lpadmin -h "$sock" -p "$queue" -E -v "cups-pdf:/$queue" -P "$ppd" -o PageSize=A4 -o pdftops-renderer-default=pdftocairo \
  || { stop; fail "could not add the cups-pdf queue $queue"; }
lpadmin -h "$sock" -d "$queue" || { stop; fail "could not make $queue the default destination"; }
echo "cups-test-server: $queue on $sock, PDFs in $dir/out"
