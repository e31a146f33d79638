#!/bin/bash
# The library and its window module, as linked: the library needs no widget,
# printer or X library (a process that writes PDF never loads them), the
# module needs them and shows its entry point only.
# Usage: window_module_test.sh LIBRARY MODULE
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
lib=$1 module=$2
[ -f "$lib" ] && [ -f "$module" ] || fail "missing $lib or $module"
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
libneeds=$(needed "$lib") modneeds=$(needed "$module")
! grep -E 'Widgets|PrintSupport|xcb' <<<"$libneeds" || fail "$lib needs widget, printer or X libraries"
grep -q '^libQt6Gui\.so' <<<"$libneeds" || fail "$lib does not need Qt Gui: $libneeds"
for l in libQt6Widgets libQt6PrintSupport libxcb; do
  grep -q "^$l\.so" <<<"$modneeds" || fail "the window module does not need $l: $modneeds"
done
exports=$(nm -D --defined-only "$module" | awk '{ print $NF }' | sort)
[ "$exports" = printara_windows_table ] || fail "the window module exports more than its entry: $exports"
! nm -D "$lib" | grep -q 'printara_windows_table' || fail "$lib names the module's entry dynamically"
echo ok
