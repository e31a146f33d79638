#!/usr/bin/env bash
# The API reference documents every export of the version nodes with its
# arguments: Doxygen, run afresh, warns of nothing, and each export has its
# entry in the reference of printara.h.
#   reference_test.sh DOXYGEN DOXYFILE MAP
set -euo pipefail
doxygen=$1 doxyfile=$2 map=$3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
sed "s#^OUTPUT_DIRECTORY .*#OUTPUT_DIRECTORY = $out#; s#^WARN_LOGFILE .*#WARN_LOGFILE = $out/warnings.log#" "$doxyfile" >"$out/Doxyfile"
"$doxygen" "$out/Doxyfile" >/dev/null 2>"$out/stderr" || { cat "$out/stderr" >&2; exit 1; }
status=0
if [ -s "$out/warnings.log" ]; then
  echo "FAIL: the reference is incomplete:" >&2; cat "$out/warnings.log" >&2; status=1
fi
# The names after each node's "global:", up to its "local:" or its end (not
# the node a later one inherits, named after the "}").
exports=$(perl -0777 -ne 's#/\*.*?\*/##gs; while (/\{\s*global:([^}]*)\}/g) { ($g = $1) =~ s/local:.*//s; print "$_\n" for $g =~ /([A-Za-z_]\w*)/g }' "$map")
[ -n "$exports" ] || { echo "FAIL: no exports read from $map" >&2; exit 1; }
for e in $exports; do
  grep -q "name=\"[^\"]*\"></a>\|memname" "$out/html/printara_8h.html" &&
    grep -q ">$e</a>\|>$e <\|memname\">[^<]* $e" "$out/html/printara_8h.html" ||
    { echo "FAIL: $e is exported but has no entry in the reference" >&2; status=1; }
done
[ $status -eq 0 ] && echo "ok: $(wc -w <<<"$exports") exports documented"
exit $status
