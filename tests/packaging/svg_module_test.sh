#!/bin/bash
# The library and its SVG module, as linked: the library needs no Qt Svg (a
# process that prints no SVG picture never loads it), the module needs it,
# none of the core's libraries, and shows its entry point only.
# Usage: svg_module_test.sh LIBRARY MODULE
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
lib=$1 module=$2
[ -f "$lib" ] && [ -f "$module" ] || fail "missing $lib or $module"
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
libneeds=$(needed "$lib") modneeds=$(needed "$module")
! grep -q 'Qt6Svg' <<<"$libneeds" || fail "$lib needs Qt Svg"
grep -q '^libQt6Svg\.so' <<<"$modneeds" || fail "the SVG module does not need Qt Svg: $modneeds"
! grep -E 'Printara|sqlite|harfbuzz|fontconfig|deflate|Widgets|PrintSupport|xcb' <<<"$modneeds" ||
  fail "the SVG module needs more than Qt: $modneeds"
exports=$(nm -D --defined-only "$module" | awk '{ print $NF }' | sort)
[ "$exports" = printara_svg_open ] || fail "the SVG module exports more than its entry: $exports"
! nm -D "$lib" | grep -q 'printara_svg_open' || fail "$lib names the SVG module's entry dynamically"
echo ok
