#!/usr/bin/env bash
# The Debian packages as an office installs them: into a clean Debian 12 root
# with `apt-get install ./*.deb`, the dependencies from the archive. One step
# per run; "install" is the fixture the others need, "purge" ends it:
#   install  a bare root (mmdebstrap, kept as a tarball in $WORK, so that a
#            later run only unpacks it), the packages installed into it
#   reports  printara demo in Bulgarian, English and a language the office
#            adds (German, a catalogue of a few captions): every report, each
#            checked by its extracted text
#   example  every installed example host, built (a C one with its Makefile and
#            the packages that Makefile names, nothing else) and run
#   preview  the preview on an X server in Bulgarian and English: its window
#            title and its commands in that language
#   purge    apt-get purge leaves no file behind: the root's files before the
#            install and after the purge are the same
# Run as root (chroot). Settings from the environment: SRC WORK (the debs in
# $WORK/debs), PROBE (the preview probe), ARCHIVE (apt sources, default
# Debian's own).
set -euo pipefail
step=$1
: "${SRC:?}" "${WORK:?}"
debs=$WORK/debs root=$WORK/clean-root
bare=$WORK/bookworm-bare.tar cache=$WORK/apt-archives
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "the clean-root test needs root (chroot and apt-get inside the root); run it as root"
# Inside the root: a clean environment, no display, Qt off screen unless told.
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp/home LANG=C.UTF-8 \
                   DEBIAN_FRONTEND=noninteractive PYTHONDONTWRITEBYTECODE=1 "$@"; }
# What apt downloaded is kept for the next run's root.
apt_root() {
  local status=0
  in_root apt-get -y -q -o Dpkg::Use-Pty=0 --no-install-recommends "$@" || status=$?
  cp -u "$root"/var/cache/apt/archives/*.deb "$cache/" 2>/dev/null || true
  return $status
}
# Every file and link of the root, less what apt, dpkg and the programs run
# there keep for themselves.
files_of_root() {
  (cd "$root" && find . \( -path ./proc -o -path ./sys -o -path ./dev -o -path ./run -o -path ./tmp \
                           -o -path ./var/cache -o -path ./var/log -o -path ./var/lib/apt -o -path ./var/lib/dpkg \
                           -o -path ./root \) -prune -o ! -type d -print | sort)
}
[ -d "$root/usr" ] || [ "$step" = install ] || fail "no root at $root: the step install did not run or failed"

case $step in
install)
  rm -rf "$root" "$WORK/extra-packages" # a root of an earlier run is no clean one
  ls "$debs"/*.deb >/dev/null 2>&1 || fail "no packages in $debs: Packages.build did not run or failed"
  command -v mmdebstrap >/dev/null || fail "mmdebstrap is not installed (Debian: mmdebstrap; scripts/setup.sh installs it)"
  mkdir -p "$WORK" "$cache"
  # The bare root once; it is only ever unpacked afterwards. Its package lists
  # stay in it, so an install needs no update unless the archive moved on.
  if [ ! -s "$bare" ]; then
    sources=${ARCHIVE:-"deb http://deb.debian.org/debian bookworm main
deb http://deb.debian.org/debian bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main"}
    mapfile -t mirrors <<<"$sources"
    mmdebstrap --variant=apt --mode=root --format=tar --quiet --skip=cleanup/apt/lists bookworm "$bare.part" "${mirrors[@]}" \
      >"$WORK/mmdebstrap.log" 2>&1 ||
      fail "no clean Debian 12 root could be made (is the package archive reachable?): $(tail -15 "$WORK/mmdebstrap.log")"
    mv "$bare.part" "$bare"
  fi
  mkdir -p "$root"
  tar -xf "$bare" -C "$root" || fail "the cached root $bare does not unpack; delete it to make a new one"
  cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
  mkdir -p "$root/tmp/home" "$root/tmp/debs" "$root/var/cache/apt/archives"
  # Packages downloaded by an earlier run are not downloaded again.
  find "$cache" -name '*.deb' -exec cp -t "$root/var/cache/apt/archives" {} + 2>/dev/null || true
  files_of_root >"$WORK/files-before"
  cp "$debs"/*.deb "$root/tmp/debs/"
  (cd "$root/tmp/debs" && ls ./*.deb) >"$WORK/debs-list"
  mapfile -t local_debs < <(sed 's|^\./|/tmp/debs/|' "$WORK/debs-list")
  if ! apt_root install "${local_debs[@]}" >"$WORK/install.log" 2>&1; then
    # The lists in the cached root may be older than the archive.
    apt_root update >>"$WORK/install.log" 2>&1 || fail "apt-get update in the root failed: $(tail -15 "$WORK/install.log")"
    apt_root install "${local_debs[@]}" >>"$WORK/install.log" 2>&1 ||
      fail "apt-get install ./*.deb in a clean root failed: $(tail -30 "$WORK/install.log")"
  fi
  for p in libprintara1 libprintara-dev printara printara-doc; do
    in_root dpkg-query -W -f='${db:Status-Status}' "$p" | grep -qx installed || fail "$p is not installed in the root"
  done
  in_root dpkg-query -L libprintara1 libprintara-dev printara printara-doc | sort -u >"$WORK/package-files"
  ;;
reports)
  # The office's own language, compiled as its translator would.
  mkdir -p "$root/usr/share/printara/locale/de/LC_MESSAGES"
  msgfmt -o "$root/usr/share/printara/locale/de/LC_MESSAGES/default.mo" "$SRC/tests/packaging/root/de.po"
  # Per report: its file's name, a caption in Bulgarian, English and German.
  # German has only some of them: the rest prints the Bulgarian source text.
  captions="DayRep_U|ДНЕВЕН РЕГИСТЪР|DAILY REGISTER|TAGESREGISTER
IntDocRep|ВЪТРЕШНИ ДОКУМЕНТИ|INTERNAL DOCUMENTS|INTERNE DOKUMENTE
OrvRep|Име на файл:|File name:|Име на файл:
cor_repU|Подател|Sender|Absender
kregk_u|Наш рег. индекс/дата|Our reg. index/date|Unser Reg.-Index/Datum
pers_repU|Справка по служител|Employee report|Mitarbeiterbericht
pregcart_u|Регистрационно контролна карта|Registration and control card|Registrierkarte
rd_unit|Справка за обработката на документ|Document processing report|Bearbeitungsbericht
regcart_u|Регистрационно контролна карта|Registration and control card|Registrierkarte
rep2_doc|Регистър на документите|Document register|Dokumentenregister"
  for lang in bg en de; do
    out=/tmp/demo-$lang
    rm -rf "$root$out"
    in_root printara demo --out "$out" --lang "$lang" --quiet >"$WORK/demo-$lang.out" 2>"$WORK/demo-$lang.err" ||
      fail "printara demo --lang $lang failed in the root: $(cat "$WORK/demo-$lang.err")"
    [ ! -s "$WORK/demo-$lang.err" ] || fail "printara demo --lang $lang wrote on stderr: $(cat "$WORK/demo-$lang.err")"
    case $lang in bg) col=2 ;; en) col=3 ;; de) col=4 ;; esac
    while IFS='|' read -r report _; do
      ls "$root$out/$report"*.pdf >/dev/null 2>&1 || fail "printara demo --lang $lang wrote no $report report"
    done <<<"$captions"
    for pdf in "$root$out"/*.pdf; do
      name=$(basename "$pdf")
      # The demo writes some reports in English whatever the language.
      [[ $name == *-en.pdf ]] && c=3 || c=$col
      want=$(awk -F'|' -v n="$name" -v c="$c" 'index(n, $1 "") == 1 && substr(n, length($1) + 1, 1) ~ /[-_.]/ { print $c }' <<<"$captions")
      [ -n "$want" ] || fail "printara demo --lang $lang wrote $name, a report this test does not know"
      text=$(pdftotext "$pdf" - 2>&1) || fail "$name of printara demo --lang $lang is no readable PDF: $text"
      grep -qF -- "$want" <<<"$text" || fail "$name of printara demo --lang $lang does not print \"$want\""
    done
  done
  ;;
example)
  ex=/usr/share/doc/libprintara-dev/examples
  [ -d "$root$ex" ] || fail "libprintara-dev installs no $ex"
  in_root printara sample --db /tmp/registry.sqlite --documents 12 >/dev/null 2>"$WORK/sample.err" ||
    fail "printara sample failed in the root: $(cat "$WORK/sample.err")"
  ran=0
  for src in "$root$ex"/host.* "$root$ex"/host_*.c; do
    name=$(basename "$src") work=/tmp/example-$name
    rm -rf "$root$work"; mkdir -p "$root$work/out"
    cp "$root$ex"/* "$root$work/"
    case $name in
    *.c)
      # Exactly what the Makefile says it needs, installed as a host developer would.
      needs=$(sed -n 's/^# Debian packages it needs besides libprintara-dev: *//p' "$root$ex/Makefile")
      [ -n "$needs" ] || fail "the example's Makefile does not name the packages it needs"
      # shellcheck disable=SC2086 # package names are words
      apt_root install $needs >"$WORK/example-needs.log" 2>&1 || fail "apt-get install $needs failed: $(tail -20 "$WORK/example-needs.log")"
      # shellcheck disable=SC2086
      echo "$needs" >>"$WORK/extra-packages" # the purge takes them away again
      in_root make -C "$work" "${name%.c}" >"$WORK/example-make.log" 2>&1 ||
        fail "the installed example does not build with $needs: $(cat "$WORK/example-make.log")"
      run=("$work/${name%.c}")
      ;;
    *.py)
      apt_root install python3 >"$WORK/example-python.log" 2>&1 || fail "python3 does not install: $(tail -20 "$WORK/example-python.log")"
      echo python3 >>"$WORK/extra-packages"
      run=(python3 "$work/$name")
      ;;
    *) continue ;;
    esac
    # Every example host takes a registry, a document and a folder for its PDFs.
    in_root sh -c 'cd "$1" && shift && exec "$@"' sh "$work" "${run[@]}" /tmp/registry.sqlite 1 "$work/out" \
      >"$WORK/example-$name.out" 2>"$WORK/example-$name.err" ||
      fail "the installed example $name failed: $(cat "$WORK/example-$name.err")"
    [ ! -s "$WORK/example-$name.err" ] || fail "the example $name wrote on stderr: $(cat "$WORK/example-$name.err")"
    ls "$root$work/out"/*.pdf >/dev/null 2>&1 || fail "the example $name wrote no PDF"
    # It asks for English: the catalogues were found where the library really is.
    for pdf in "$root$work/out"/*.pdf; do
      text=$(pdftotext "$pdf" - 2>&1) || fail "the example $name wrote $(basename "$pdf"), no readable PDF: $text"
      ! grep -q 'Регистър на документите\|Регистрационно контролна карта' <<<"$text" ||
        fail "the example $name printed $(basename "$pdf") with Bulgarian captions: the catalogues were not found"
    done
    ran=$((ran + 1))
  done
  [ "$ran" -gt 0 ] || fail "no example host is installed in $ex"
  ;;
preview)
  : "${PROBE:?}"
  xdir=$WORK/xvfb
  mkdir -p "$xdir"
  bash "$SRC/scripts/xvfb-test-server.sh" start "$xdir" || fail "the X server does not start"
  trap 'bash "$SRC/scripts/xvfb-test-server.sh" stop "$xdir"' EXIT
  display=$(cat "$xdir/display")
  cp "$PROBE" "$root/tmp/preview_probe"
  # The server's abstract socket is reachable from the root: nothing is mounted.
  for want in "bg|Преглед на справката|Печат...|Запис като PDF..." "en|Report Preview|Print...|Save as PDF..."; do
    IFS='|' read -r lang title print save <<<"$want"
    in_root env DISPLAY="$display" /tmp/preview_probe "$lang" >"$WORK/preview-$lang.out" 2>"$WORK/preview-$lang.err" ||
      fail "the preview in $lang did not open: $(cat "$WORK/preview-$lang.err")"
    seen=$(cat "$WORK/preview-$lang.out")
    grep -qxF "title=$title" <<<"$seen" || fail "the $lang preview's title is not \"$title\": $seen"
    for a in "$print" "$save"; do
      grep -qxF "action=$a" <<<"$seen" || fail "the $lang preview's toolbar has no \"$a\": $seen"
    done
  done
  rm -f "$root/tmp/preview_probe"
  ;;
purge)
  # What the office and the tests added themselves goes first: the German
  # catalogue, the packages the examples needed.
  rm -rf "$root/usr/share/printara/locale/de"
  mapfile -t pkgs < <(cd "$root/tmp/debs" && ls ./*.deb | sed 's|^\./||; s|_.*||'; cat "$WORK/extra-packages" 2>/dev/null | xargs -rn1)
  apt_root purge --autoremove "${pkgs[@]}" >"$WORK/purge.log" 2>&1 || fail "apt-get purge failed: $(tail -20 "$WORK/purge.log")"
  files_of_root >"$WORK/files-after"
  left=$(comm -13 "$WORK/files-before" "$WORK/files-after")
  [ -z "$left" ] || fail "after apt-get purge these files are left that were not there before the install:
$left"
  while read -r f; do
    [ -d "$root$f" ] || [ ! -e "$root$f" ] || fail "apt-get purge leaves $f of the packages"
  done <"$WORK/package-files"
  ;;
*) fail "unknown step $step" ;;
esac
echo "ok: $step"
