#!/usr/bin/env bash
# pdfsame.sh: do two PDF files draw the same? Compares, byte for byte as
# stored (compressed), the streams that make what a reader sees: each page's
# content stream by page number, each embedded font program, CIDSet and
# ToUnicode map by the font's name, and the form and image XObjects in the
# order of their objects. The document information (date, identifier) and the
# XMP metadata are not compared: they hold the moment of printing.
#
#   tools/pdfsame.sh [--skip NAME]... A.pdf B.pdf
#   tools/pdfsame.sh [--skip NAME]... DIR-A DIR-B   (every *.pdf of DIR-A against
#                                                    the file of that name in DIR-B)
#
# --skip NAME leaves out a file of a directory pair (one that prints the clock).
# A report that prints the moment it was printed differs in its page content
# from one minute to the next; to compare every report, write both sets at one
# fixed time, e.g. FAKETIME_DONT_FAKE_MONOTONIC=1 faketime '2026-12-15 10:30:00'
# printara demo --out DIR (Debian's faketime).
# Prints a line per file; exit status 0 when all are the same, 1 when one
# differs or is missing, 2 when a file cannot be read.
set -euo pipefail

usage() {
  sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
}

skip=()
while [ $# -gt 0 ]; do
  case $1 in
    --skip) [ $# -ge 2 ] || usage; skip+=("$2"); shift 2 ;;
    -h|--help) usage ;;
    --) shift; break ;;
    -*) usage ;;
    *) break ;;
  esac
done
[ $# -eq 2 ] || usage
command -v qpdf >/dev/null || { echo "pdfsame: qpdf is not installed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The streams of one file as lines "ROLE KEY FILE", FILE holding the stream's
# bytes as stored. qpdf's JSON is read by indentation: an object's own keys
# are at ten spaces ("value") or twelve (a stream's "dict").
streams() {
  local pdf=$1 dir=$2
  mkdir -p "$dir"
  if ! qpdf --json --json-key=pages --json-key=qpdf --decode-level=none --json-stream-data=file \
      --json-stream-prefix="$dir/s" "$pdf" >"$dir/json" 2>"$dir/err"; then
    # 3: qpdf read the file but warned; the JSON is whole.
    [ -s "$dir/json" ] || { cat "$dir/err" >&2; return 2; }
  fi
  awk -v dir="$dir" '
    function flush() {
      if (obj == "") return
      if (fontfile != "") print "font-program", name, dir "/s-" fontfile
      if (cidset != "") print "font-cidset", name, dir "/s-" cidset
      if (tounicode != "") print "font-tounicode", base, dir "/s-" tounicode
      if (stream && subtype == "/Form") print "form", sprintf("%06d", ++forms), dir "/s-" obj
      if (stream && subtype == "/Image") print "image", sprintf("%06d", ++images), dir "/s-" obj
      obj = fontfile = cidset = tounicode = name = base = subtype = ""; stream = 0
    }
    function ref(line) { sub(/^[^"]*"(\/[A-Za-z0-9]+": ")?/, "", line); sub(/ 0 R".*/, "", line); return line }
    function str(line) { sub(/^[^:]*: "/, "", line); sub(/".*/, "", line); return line }
    /^  "pages": \[/ { inPages = 1; next }
    inPages && /^  \],?$/ { inPages = 0; next }
    inPages && /^      "contents": \[/ { ++page; part = 0; inContents = 1; next }
    inContents && /^      \]/ { inContents = 0; next }
    inContents { print "page-content", sprintf("%06d.%03d", page, ++part), dir "/s-" ref($0); next }
    /^      "obj:[0-9]+ 0 R": \{/ { flush(); obj = $0; sub(/^ *"obj:/, "", obj); sub(/ .*/, "", obj); next }
    /^      "trailer": \{/ { flush(); next }
    obj != "" && /^        "stream": \{/ { stream = 1; next }
    obj != "" && (stream ? /^            "\// : /^          "\//) {
      if ($0 ~ /"\/FontFile2": /) fontfile = ref($0)
      else if ($0 ~ /"\/CIDSet": /) cidset = ref($0)
      else if ($0 ~ /"\/ToUnicode": /) tounicode = ref($0)
      else if ($0 ~ /"\/FontName": /) name = str($0)
      else if ($0 ~ /"\/BaseFont": /) base = str($0)
      else if ($0 ~ /"\/Subtype": /) subtype = str($0)
    }
    END { flush() }
  ' "$dir/json" | sort
}

# Compares two files; prints one line, returns 0 same, 1 different, 2 unreadable.
same() {
  local a=$1 b=$2 tag=$3
  local la lb
  la=$(streams "$a" "$work/$tag-a") || { echo "unreadable: $a"; return 2; }
  lb=$(streams "$b" "$work/$tag-b") || { echo "unreadable: $b"; return 2; }
  local keysA keysB
  keysA=$(cut -d' ' -f1,2 <<<"$la")
  keysB=$(cut -d' ' -f1,2 <<<"$lb")
  if [ "$keysA" != "$keysB" ]; then
    echo "DIFFERENT: $a $b: other streams:"
    diff <(echo "$keysA") <(echo "$keysB") | grep '^[<>]' | head -20 | sed 's/^/  /'
    return 1
  fi
  local differ=() role key fa fb
  while read -r role key fa <&3 && read -r _ _ fb <&4; do
    [ -f "$fa" ] && [ -f "$fb" ] || { echo "unreadable: $a $b: no data for $role $key"; return 2; }
    cmp -s "$fa" "$fb" || differ+=("$role $key")
  done 3<<<"$la" 4<<<"$lb"
  local pages fonts
  pages=$(grep -c '^page-content ' <<<"$la" || true)
  fonts=$(grep -c '^font-program ' <<<"$la" || true)
  if [ ${#differ[@]} -gt 0 ]; then
    echo "DIFFERENT: $a $b: ${#differ[@]} of $(wc -l <<<"$la") streams, first: ${differ[*]:0:5}"
    return 1
  fi
  echo "same: $a ($(wc -l <<<"$la") streams: $pages page contents, $fonts font programs)"
}

status=0
if [ -d "$1" ] && [ -d "$2" ]; then
  shopt -s nullglob
  n=0
  for a in "$1"/*.pdf; do
    name=$(basename "$a")
    for s in "${skip[@]+"${skip[@]}"}"; do
      [ "$s" = "$name" ] && { echo "skipped: $name"; continue 2; }
    done
    n=$((n + 1))
    if [ ! -f "$2/$name" ]; then
      echo "MISSING: $2/$name"
      status=1
      continue
    fi
    rc=0
    same "$a" "$2/$name" "$n" || rc=$?
    [ $rc -gt $status ] && status=$rc
  done
  [ $n -gt 0 ] || { echo "pdfsame: no PDF files in $1" >&2; exit 2; }
elif [ -f "$1" ] && [ -f "$2" ]; then
  same "$1" "$2" 1 || status=$?
else
  usage
fi
exit $status
