#!/usr/bin/env bash
# update-po, run as the build runs it on a copy of the catalogues:
#  - it keeps every hand-written comment ("# ...") of a catalogue;
#  - a second run changes nothing;
#  - every id of the template carries a translator's note ("#."), and the
#    notes file holds no id the sources no longer look up.
#   update_po_test.sh MSGMERGE "OPTIONS" POT LOCALE_DIR SOURCES_POT
set -euo pipefail
msgmerge=$1 options=$2 pot=$3 locale=$4 sources_pot=$5
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
status=0
fail() { echo "FAIL: $*" >&2; status=1; }
for po in "$locale"/*.po; do
  name=$(basename "$po")
  cp "$po" "$tmp/$name"
  # shellcheck disable=SC2086 # the options are words
  "$msgmerge" $options "$tmp/$name" "$pot"
  cp "$tmp/$name" "$tmp/$name.first"
  # shellcheck disable=SC2086
  "$msgmerge" $options "$tmp/$name" "$pot"
  cmp -s "$tmp/$name" "$tmp/$name.first" || fail "a second update-po changes $name: $(diff "$tmp/$name.first" "$tmp/$name" | head -20)"
  while IFS= read -r line; do
    grep -qxF -- "$line" "$tmp/$name" || fail "update-po drops the comment \"$line\" of $name"
  done < <(grep '^# ' "$po" || true)
done
# Every id of the template has a note.
bare=$(awk 'BEGIN { RS = "" } /\nmsgid "/ || /^msgid "/ { if ($0 !~ /(^|\n)#\./ && $0 !~ /msgid ""\nmsgstr ""\n"Project-Id/) print }' "$pot")
[ -z "$bare" ] || fail "ids without a translator's note in locale/comments.pot:
$bare"
stale=$(awk -f "$locale/comments.awk" "$locale/comments.pot" "$sources_pot" 2>&1 >/dev/null || true)
[ -z "$stale" ] || fail "locale/comments.pot has notes for ids the sources no longer look up:
$stale"
[ $status -eq 0 ] && echo "ok: update-po keeps the comments and settles; every id has its note"
exit $status
