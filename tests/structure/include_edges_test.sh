#!/usr/bin/env bash
# Every #include between folders of src/ must be an edge of the table kept
# beside the build files (src/include-edges.txt): the layers point down only,
# so the table holds no cycle either. A folder is src/<name>, or
# src/platform/<name> and src/reports/<name> for the folders of those floors.
# Usage: include_edges_test.sh SRC_DIR [--list]   (--list prints the edges in use)
set -euo pipefail
src=$1
table=$src/include-edges.txt
[ -f "$table" ] || { echo "no table of allowed edges: $table" >&2; exit 1; }

unit_of() { # a path under src/ -> its folder unit
  case $1 in
    platform/*/*|reports/*/*) echo "${1%%/*}/$(cut -d/ -f2 <<<"$1")" ;;
    */*) echo "${1%%/*}" ;;
    *) echo . ;;
  esac
}

declare -A allowed=()
while read -r from arrow rest; do
  [[ -z $from || $from == \#* ]] && continue
  [ "$arrow" = "->" ] || { echo "$table: a line is not 'FOLDER -> FOLDER...': $from $arrow $rest" >&2; exit 1; }
  for to in $rest; do allowed["$from $to"]=1; done
done <"$table"

# The table itself: a loop in it would let two floors include each other.
if ! loops=$(awk '!/^#/ && $2 == "->" { for (i = 3; i <= NF; i++) print $1, $i }' "$table" | tsort 2>&1 >/dev/null) ||
   [ -n "$loops" ]; then
  echo "$table has a cycle: $loops" >&2; exit 1
fi

declare -A used=()
bad=0
cd "$src"
while IFS=: read -r file line text; do
  inc=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/' <<<"$text")
  dir=$(dirname "$file")
  if [ -f "$dir/$inc" ]; then target=$(realpath --relative-to=. "$dir/$inc")
  elif [ -f "$inc" ]; then target=$inc
  else continue # the public header or a generated file: outside src/
  fi
  from=$(unit_of "${file#./}"); to=$(unit_of "$target")
  [ "$from" = "$to" ] && continue
  used["$from $to"]=1
  if [ -z "${allowed["$from $to"]:-}" ]; then
    echo "src/${file#./}:$line: $from includes $to ($inc), an edge the table does not allow" >&2
    bad=1
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' . --include='*.h' --include='*.cpp' --include='*.c' | sed 's#^\./##')

if [ "${2:-}" = --list ]; then printf '%s\n' "${!used[@]}" | sort; fi
exit $bad
