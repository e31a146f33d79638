#!/usr/bin/env bash
# A host's successful prints leave its standard streams empty: HOST prints
# every report into PDF files; run without XDG_RUNTIME_DIR, without a display,
# and with a temporary folder of its own, where Qt finds no runtime folder.
set -euo pipefail
host=$1 work=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$work"; mkdir -p "$work/out" "$work/tmp"
status=0
env -u XDG_RUNTIME_DIR -u DISPLAY -u WAYLAND_DISPLAY -u QT_LOGGING_RULES -u QT_MESSAGE_PATTERN \
    QT_QPA_PLATFORM=offscreen TMPDIR="$work/tmp" "$host" "$work/out" >"$work/stdout" 2>"$work/stderr" || status=$?
[ "$status" -eq 0 ] || fail "the host failed ($status): $(cat "$work/stderr")"
[ ! -s "$work/stdout" ] || fail "a successful print wrote on standard output: $(cat "$work/stdout")"
[ ! -s "$work/stderr" ] || fail "a successful print wrote on standard error: $(cat "$work/stderr")"
n=$(find "$work/out" -name '*.pdf' -size +0 | wc -l)
[ "$n" -eq 20 ] || fail "$n PDF files written, not 20: $(ls "$work/out")"
# A host's own Qt message handler stays the host's: Qt's warning reaches it.
rm -rf "$work/out"/* "$work/tmp"/*
env -u XDG_RUNTIME_DIR -u DISPLAY -u WAYLAND_DISPLAY -u QT_LOGGING_RULES -u QT_MESSAGE_PATTERN \
    QT_QPA_PLATFORM=offscreen TMPDIR="$work/tmp" "$host" "$work/out" --own-handler >"$work/stdout" 2>"$work/stderr" ||
  fail "the host with its own handler failed: $(cat "$work/stderr")"
grep -q '^host handler: QStandardPaths: XDG_RUNTIME_DIR not set' "$work/stdout" ||
  fail "the host's own Qt message handler was not given Qt's warning: $(cat "$work/stdout" "$work/stderr")"
echo "ok: 20 reports, both streams empty; a host's own handler kept"
