#!/usr/bin/env bash
# The Debian packages as a packager and a host developer meet them. They are
# made by a packaging build of their own (prefix /usr, a maintainer for the
# test), since packages install into /usr whatever this build's prefix is.
# One step per run:
#   build      the README's packaging recipe, into $WORK/debs
#   lintian    lintian -I -E --pedantic: no tag at all, no unused override (what
#              stays is overridden, each with its reason)
#   installed  the packages unpacked into a root: files, control data, the
#              example host built with its Makefile through pkg-config and run
# Settings from the environment: SRC WORK CC VERSION (the build's, MAJOR.MINOR.PATCH),
# and JOBS for the build.
set -euo pipefail
step=$1
: "${SRC:?}" "${WORK:?}" "${CC:?}" "${VERSION:?}"
unset LD_LIBRARY_PATH PKG_CONFIG_PATH PKG_CONFIG_LIBDIR PKG_CONFIG_SYSROOT_DIR
pkgbuild=$WORK/build debs=$WORK/debs
# A test's own; no real person stands behind it.
maintainer="Printara Packaging Test <packaging-test@example.org>"

fail() { echo "FAIL: $*" >&2; exit 1; }
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
debs_list() { ls "$debs"/*.deb 2>/dev/null; }
major=${VERSION%%.*} minor=${VERSION#*.}; minor=${minor%%.*}
deb_version=$VERSION-1

case $step in
build)
  mkdir -p "$WORK"
  # The README's recipe as it stands, with this test's folders, maintainer and
  # job count; its optional settings and the lintian line (a step of its own)
  # are left out.
  recipe=$(sed -n '/^## Debian packages/,/^## [^D]/p' "$SRC/README.md" | sed -n '/^```sh$/,/^```$/p' | sed '1d;$d' |
           grep -v '^lintian \|\[-D')
  grep -q 'cpack -G DEB' <<<"$recipe" || fail "the README's section \"Debian packages\" has no recipe with cpack -G DEB"
  recipe=${recipe//\"Name <address>\"/\"$maintainer\"}
  recipe=${recipe//-j8/-j${JOBS:-4}}
  recipe=${recipe//..\/packages/$debs}
  recipe=${recipe//build-deb/$pkgbuild}
  if command -v ccache >/dev/null; then
    export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  fi
  rm -rf "$debs"
  (cd "$SRC" && bash -euo pipefail -c "$recipe") >"$WORK/build.log" 2>&1 ||
    fail "the README's packaging recipe failed: $(tail -30 "$WORK/build.log")"
  for p in libprintara1 libprintara-dev printara; do
    [ -f "$debs/${p}_${deb_version}_$arch.deb" ] || fail "no package $p: $(debs_list)"
  done
  [ -f "$debs/printara-doc_${deb_version}_all.deb" ] || fail "no package printara-doc: $(debs_list)"
  [ "$(debs_list | wc -l)" -eq 4 ] || fail "more than the four packages: $(debs_list)"
  ;;
lintian)
  # Every tag that remains, errors and warnings as much as information and
  # pedantic ones, is a fault, and so is an override that no longer finds its
  # tag: what is meant to stay is overridden, with its reason.
  out=$(lintian -I -E --pedantic --tag-display-limit 0 $(debs_list) 2>&1) || true
  tags=$(grep -E '^[EWIPX]: ' <<<"$out" || true)
  [ -z "$tags" ] || fail "lintian reports:
$tags"
  # Each override line has its reason on the comment line above it.
  for f in "$SRC"/debian/*.lintian-overrides; do
    awk -v f="$(basename "$f")" '!/^#/ && NF && prev !~ /^#/ { print f ": no reason above \"" $0 "\""; bad = 1 }
                                  { prev = $0 } END { exit bad }' "$f" || fail "an override without its reason"
  done
  ;;
installed)
  root=$WORK/root
  rm -rf "$root"; mkdir -p "$root"
  for deb in $(debs_list); do dpkg-deb -x "$deb" "$root"; done
  lib=usr/lib/$multiarch
  for f in "$lib/libPrintara.so.$VERSION" "$lib/libPrintara.so.$major" "$lib/libPrintara.so" usr/include/printara.h \
           "$lib/printara/libprintara-windows.so" \
           "$lib/pkgconfig/printara.pc" "$lib/cmake/Printara/PrintaraConfig.cmake" usr/bin/printara \
           usr/share/man/man1/printara.1.gz usr/share/printara/locale/en/LC_MESSAGES/default.mo \
           usr/share/doc/libprintara-dev/examples/host.c usr/share/doc/libprintara-dev/examples/Makefile \
           usr/share/doc/printara-doc/html/index.html usr/share/doc/libprintara1/Printara.ini.example; do
    [ -e "$root/$f" ] || fail "no package installs /$f"
  done
  for p in libprintara1 libprintara-dev printara printara-doc; do
    for f in copyright changelog.Debian.gz changelog.gz; do
      [ -f "$root/usr/share/doc/$p/$f" ] || fail "$p has no /usr/share/doc/$p/$f"
    done
  done
  ! find "$root/usr/share/locale" -type f 2>/dev/null | grep -q . || fail "files under /usr/share/locale: $(find "$root/usr/share/locale" -type f)"
  ! readelf -d "$root/usr/bin/printara" | grep -q 'RPATH\|RUNPATH' || fail "/usr/bin/printara carries a RUNPATH"
  man -l "$root/usr/share/man/man1/printara.1.gz" 2>&1 >/dev/null | grep . && fail "the man page does not render cleanly"

  # Debian's LDFLAGS reach the modules too: every object is bound at load.
  for so in "$root/$lib/libPrintara.so.$VERSION" "$root/$lib"/printara/*.so "$root/usr/bin/printara"; do
    readelf -d "$so" | grep -q 'FLAGS.*\bNOW\b' || fail "/${so#"$root"/} is not linked with -z now (BIND_NOW)"
  done

  runtime=$debs/libprintara1_${deb_version}_$arch.deb
  [ "$(dpkg-deb -f "$runtime" Multi-Arch)" = same ] || fail "libprintara1 is not Multi-Arch: same"
  ctrl=$(mktemp -d); trap 'rm -rf "$ctrl"' EXIT
  dpkg-deb -e "$runtime" "$ctrl"
  [ ! -e "$ctrl/postinst" ] && [ ! -e "$ctrl/postrm" ] || fail "libprintara1 has maintainer scripts"
  grep -qx 'activate-noawait ldconfig' "$ctrl/triggers" || fail "libprintara1 has no ldconfig trigger"
  grep -qxF "libPrintara $major libprintara1 (>= $major.$minor)" "$ctrl/shlibs" ||
    fail "shlibs is not (>= $major.$minor): $(cat "$ctrl/shlibs")"
  # The symbols file and the library's dynamic symbols name the same exports in
  # the same version nodes, and each node is listed from the version that
  # brought it (PRINTARA_1 from 1.0, PRINTARA_1.N from 1.N).
  listed=$(awk '/^ / { split($1, s, "@"); if (s[1] != s[2]) print s[2], s[1] }' "$ctrl/symbols" | sort)
  exported=$(objdump -T "$root/$lib/libPrintara.so.$VERSION" |
             awk 'NF > 2 && $NF != $(NF-1) && $(NF-1) ~ /^PRINTARA_/ { print $(NF-1), $NF }' | sort)
  [ -n "$listed" ] && [ "$listed" = "$exported" ] || fail "symbols file and library differ (node, name):
$(diff <(echo "$listed") <(echo "$exported"))"
  for node in $(cut -d' ' -f1 <<<"$exported" | sort -u); do
    case $node in
      "PRINTARA_$major") since=$major.0 ;;
      "PRINTARA_$major".*) since=${node#PRINTARA_} ;;
      *) fail "the library has the version node $node" ;;
    esac
    grep -qxF " $node@$node $since" "$ctrl/symbols" || fail "the symbols file does not list $node from $since"
    bad=$(awk -v n="$node" -v v="$since" '/^ / { split($1, s, "@"); if (s[2] == n && $2 != v) print }' "$ctrl/symbols")
    [ -z "$bad" ] || fail "names of $node not listed from $since: $bad"
  done
  # What a released version exported stays in its node: a host built against
  # 1.0 binds PRINTARA_1, one using the 1.1 additions PRINTARA_1.1.
  for e in SetLang printregcart printrd_unit printrep2_doc printpers_repU printRegCart_U printPRegCart_U \
           printKRegK_U printDayrep_U printIntDocRep PrintOrvInfo initdll freedll printcor_repU PrintaraLastError \
           PrintaraLastCancelled PrintaraSetProgress; do
    grep -qxF "PRINTARA_1 $e" <<<"$exported" || fail "$e, exported by 1.0, is not in PRINTARA_1: $(grep " $e\$" <<<"$exported")"
  done
  for e in PrintaraSetDestination PrintaraSetMessageHandler PrintaraGetProgress; do
    grep -qxF "PRINTARA_1.1 $e" <<<"$exported" || fail "$e, added in 1.1, is not in PRINTARA_1.1: $(grep " $e\$" <<<"$exported")"
  done
  # Debian's own tool, at its strictest, finds the same: nothing missing, nothing new.
  (cd "$ctrl" && dpkg-gensymbols -plibprintara1 -v"$deb_version" -e"$root/$lib/libPrintara.so.$VERSION" \
     -I"$ctrl/symbols" -O"$WORK/symbols.generated" -c4) >"$WORK/gensymbols.log" 2>&1 ||
    fail "dpkg-gensymbols -c4: $(cat "$WORK/gensymbols.log")"
  bash "$SRC/tests/packaging/window_module_test.sh" "$root/$lib/libPrintara.so.$VERSION" \
    "$root/$lib/printara/libprintara-windows.so" >/dev/null || fail "the packaged library and window module differ from the build's"
  for p in libprintara-dev printara; do
    dpkg-deb -f "$debs/${p}_${deb_version}_$arch.deb" Depends | grep -qF "libprintara1 (= $deb_version)" || fail "$p does not depend on this libprintara1"
  done
  depends=$(dpkg-deb -f "$runtime" Depends)
  for d in libqt6core6 libqt6printsupport6 libsqlite3-0 fonts-liberation2 fonts-dejavu-extra; do
    grep -q "\b$d\b" <<<"$depends" || fail "libprintara1 does not depend on $d: $depends"
  done
  # libpq and unixODBC only when a host picks PostgreSQL or ODBC: recommended, not required.
  for r in libpq5 libodbc2; do
    grep -q "\b$r\b" <<<"$(dpkg-deb -f "$runtime" Recommends)" || fail "libprintara1 does not recommend $r"
    ! grep -q "\b$r\b" <<<"$depends" || fail "libprintara1 depends on $r: $depends"
  done
  # What the example host needs besides is named in its Makefile and suggested.
  needs=$(sed -n 's/^# Debian packages it needs besides libprintara-dev: *//p' "$root/usr/share/doc/libprintara-dev/examples/Makefile")
  suggests=$(dpkg-deb -f "$debs/libprintara-dev_${deb_version}_$arch.deb" Suggests)
  for d in $needs; do
    grep -q "\b$d\b" <<<"$suggests" || fail "libprintara-dev does not suggest $d, which its example needs: $suggests"
  done
  [ "$(dpkg-deb -f "$runtime" Maintainer)" = "$maintainer" ] || fail "the maintainer is not the configured one"
  [ -z "$(dpkg-deb -f "$runtime" Homepage)" ] || fail "a Homepage no one gave"

  # pkg-config of a /usr install names no folder: they are the compiler's own.
  export PKG_CONFIG_LIBDIR=$root/$lib/pkgconfig:/usr/lib/$multiarch/pkgconfig:/usr/share/pkgconfig
  flags=$(pkg-config --cflags --libs printara | xargs)
  [ "$flags" = "-lPrintara" ] || fail "pkg-config --cflags --libs printara under /usr says \"$flags\""
  # The example host, built as its Makefile says against the unpacked root.
  ex=$WORK/example; rm -rf "$ex"; cp -r "$root/usr/share/doc/libprintara-dev/examples" "$ex"
  PKG_CONFIG_SYSROOT_DIR=$root make -C "$ex" CC="$CC" CFLAGS="-O2 -Wall -Werror" >"$WORK/example.log" 2>&1 ||
    fail "the example host does not build: $(cat "$WORK/example.log")"
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen LD_LIBRARY_PATH="$root/$lib" \
      "$root/usr/bin/printara" sample --db "$ex/r.sqlite" --documents 12 >/dev/null || fail "printara sample failed"
  (cd "$ex" && env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen LD_LIBRARY_PATH="$root/$lib" ./host r.sqlite 1 "$ex") \
    >"$WORK/run.log" 2>&1 || fail "the example host failed: $(cat "$WORK/run.log")"
  card=$(pdftotext "$ex/card.pdf" -) register=$(pdftotext "$ex/register.pdf" -)
  grep -q "Recipient" <<<"$card" || fail "the example's card is not the English registration card"
  grep -q "Document register" <<<"$register" || fail "the example's register lacks its title"
  ;;
*) fail "unknown step $step" ;;
esac
echo "ok: $step"
