#!/usr/bin/env bash
# The shipped catalogues agree with the message template the build extracts
# from the sources (printara.pot):
#  - each translates every id that is not already in its language: the ids of
#    the engine (src/platform/) are English, all the others Bulgarian. A key
#    mistyped in a catalogue leaves the real one untranslated, and fails here;
#  - a catalogue holds no id that the sources do not look up (one msgmerge
#    would make obsolete): a left-over translation hides that a text changed.
# Usage: catalogues_test.sh POT LOCALE_DIR
set -euo pipefail
pot=$1 locale=$2
[ -s "$pot" ] || { echo "FAIL: no message template at $pot (it is made by the build)"; exit 1; }
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
# Folders at any depth under src/platform/ (a pattern's * stops at "/").
engine=(-N 'src/platform/*' -N 'src/platform/*/*' -N 'src/platform/*/*/*' -N 'src/platform/*/*/*/*')

# The msgids of a PO file on standard input, one a line, the header left out.
ids() { msgcat --no-wrap --force-po - | awk '/^msgid "/ { sub(/^msgid /, ""); if ($0 != "\"\"") print }'; }

status=0
for po in "$locale"/*.po; do
  lang=$(basename "$po" .po)
  msgmerge --quiet --no-fuzzy-matching --no-wrap "$po" "$pot" -o "$tmp/$lang.po"
  stale=$(msgattrib --only-obsolete --clear-obsolete "$tmp/$lang.po" | ids)
  if [ -n "$stale" ]; then
    echo "FAIL: $lang.po holds $(wc -l <<<"$stale") ids the sources do not look up (run the update-po target):"
    echo "$stale"; status=1
  fi
  untranslated() { msgattrib --untranslated --no-obsolete "$tmp/$lang.po"; }
  case $lang in
    bg) lacking=$(untranslated | msggrep "${engine[@]}" --force-po | ids) ;;
    en) lacking=$(untranslated | msggrep --invert-match "${engine[@]}" --force-po | ids) ;;
    *)  lacking=$(untranslated | ids) ;;
  esac
  if [ -n "$lacking" ]; then
    echo "FAIL: $lang.po does not translate (run the update-po target, then translate):"; echo "$lacking"; status=1
  fi
done
exit $status
