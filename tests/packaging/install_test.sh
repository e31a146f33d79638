#!/usr/bin/env bash
# The installed tree and the Debian packages as host developers and packagers
# meet them. One step per run:
#   stage      DESTDIR install of the build tree into $STAGE (the others read it)
#   cli        the staged command-line host finds its library and catalogues
#   pkgconfig  a C host compiled through pkg-config against the staged tree
#   cmake      a C host built through find_package(Printara) against it
#   paths      the library finds its catalogues and its window module through
#              every kind of path that leads to its file: a /lib that is a link
#              to usr/lib (Debian's merged /usr), a link to the file in another
#              folder, a relative LD_LIBRARY_PATH, the staged prefix, the build tree
#   deb        cpack -G DEB of this build refuses a prefix other than /usr or a
#              missing maintainer, naming the setting
# Settings come from the environment: BUILD SRC STAGE WORK PREFIX LIBDIR VERSION CC,
# and HOST_LDFLAGS for the hosts it builds (the sanitizer build's runtime).
set -euo pipefail
step=$1
: "${BUILD:?}" "${SRC:?}" "${STAGE:?}" "${WORK:?}" "${PREFIX:?}" "${LIBDIR:?}" "${VERSION:?}" "${CC:?}"
unset LD_LIBRARY_PATH PKG_CONFIG_PATH
root=$STAGE$PREFIX
libdir=$root/$LIBDIR
major=${VERSION%%.*}

fail() { echo "FAIL: $*" >&2; exit 1; }
has() { [ -e "$1" ] || [ -L "$1" ] || fail "missing $1"; }
# The PDF a host wrote shows the English caption: the catalogues were found.
english_sheet() {
  [ -s "$1" ] || fail "no PDF written at $1"
  pdftotext "$1" - | grep -qx "Sender" || fail "$1 does not print \"Sender\": the catalogues were not found"
}
fresh() { rm -rf "$WORK/$1"; mkdir -p "$WORK/$1"; echo "$WORK/$1"; }

case $step in
stage)
  rm -rf "$STAGE"
  DESTDIR=$STAGE cmake --install "$BUILD" >/dev/null
  has "$libdir/libPrintara.so.$VERSION"
  [ "$(readlink "$libdir/libPrintara.so.$major")" = "libPrintara.so.$VERSION" ] || fail "libPrintara.so.$major is not a link to libPrintara.so.$VERSION"
  [ "$(readlink "$libdir/libPrintara.so")" = "libPrintara.so.$major" ] || fail "libPrintara.so is not a link to libPrintara.so.$major"
  readelf -d "$libdir/libPrintara.so.$VERSION" | grep -q "Library soname: \[libPrintara.so.$major\]" || fail "soname is not libPrintara.so.$major"
  for f in include/printara.h bin/printara "$LIBDIR/pkgconfig/printara.pc" \
           "$LIBDIR/cmake/Printara/PrintaraConfig.cmake" "$LIBDIR/cmake/Printara/PrintaraConfigVersion.cmake" \
           "$LIBDIR/cmake/Printara/PrintaraTargets.cmake" \
           share/printara/locale/en/LC_MESSAGES/default.mo share/printara/locale/bg/LC_MESSAGES/default.mo \
           share/doc/libprintara1/Printara.ini.example; do
    has "$root/$f"
  done
  # Nothing beside the module: installed, it must find share/printara/locale by itself.
  [ ! -e "$libdir/locale" ] || fail "catalogues installed beside the module"
  ;;
cli)
  dir=$(fresh cli)
  host=$root/bin/printara
  [ "$("$host" --version)" = "printara $VERSION" ] || fail "printara --version does not say $VERSION"
  th=$(gzip -dc "$root/share/man/man1/printara.1.gz" | sed -n 1p)
  grep -qF "\"Printara $VERSION\"" <<<"$th" || fail "the manual page is not of $VERSION: $th"
  ( cd "$dir"
    "$host" sample --db r.sqlite --documents 3 >/dev/null
    "$host" cor --db r.sqlite --doc 1 --lang en --pdf e.pdf >out.txt 2>err.txt ) ||
    fail "the staged printara failed: $(cat "$dir/err.txt")"
  [ ! -s "$dir/err.txt" ] || fail "the staged printara wrote on stderr: $(cat "$dir/err.txt")"
  english_sheet "$dir/e.pdf"
  ;;
pkgconfig)
  dir=$(fresh pkgconfig)
  export PKG_CONFIG_LIBDIR=$libdir/pkgconfig
  [ "$(pkg-config --modversion printara)" = "$VERSION" ] || fail "pkg-config --modversion is not $VERSION"
  # The flags name the installed folders; under /usr they are the compiler's
  # own, and pkg-config leaves them out.
  flags=$(pkg-config --cflags --libs printara | xargs)
  if [ "$PREFIX" = /usr ]; then want="-lPrintara"; else want="-I$PREFIX/include -L$PREFIX/$LIBDIR -lPrintara"; fi
  [ "$flags" = "$want" ] || fail "pkg-config --cflags --libs printara says \"$flags\", not \"$want\""
  # The stage is read as the system root it will be.
  export PKG_CONFIG_SYSROOT_DIR=$STAGE
  # shellcheck disable=SC2046 # the flags are words
  "$CC" -std=c99 -Wall -Werror -o "$dir/host" "$SRC/tests/packaging/consumer/host.c" \
        $(pkg-config --cflags --libs printara) -lsqlite3 ${HOST_LDFLAGS:-} || fail "the host does not build through pkg-config"
  out=$(LD_LIBRARY_PATH=$libdir "$dir/host" "$dir/e.pdf") || fail "the pkg-config host failed"
  [ "$out" = "$VERSION" ] || fail "the header says $out, the library is $VERSION"
  english_sheet "$dir/e.pdf"
  ;;
cmake)
  dir=$(fresh cmake)
  cmake -S "$SRC/tests/packaging/consumer" -B "$dir" -G Ninja -DCMAKE_C_COMPILER="$CC" \
        -DCMAKE_EXE_LINKER_FLAGS="${HOST_LDFLAGS:-}" -DCMAKE_PREFIX_PATH="$root" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$dir/configure.log" 2>&1 ||
    fail "find_package(Printara) against $root failed: $(cat "$dir/configure.log")"
  grep -q "Printara_DIR:PATH=$libdir/cmake/Printara" "$dir/CMakeCache.txt" || fail "found a Printara other than the staged one"
  cmake --build "$dir" >"$dir/build.log" 2>&1 || fail "the find_package host does not build: $(cat "$dir/build.log")"
  # No LD_LIBRARY_PATH: the imported target tells where the library is.
  out=$("$dir/host" "$dir/e.pdf") || fail "the find_package host failed"
  [ "$out" = "$VERSION" ] || fail "the header says $out, the library is $VERSION"
  english_sheet "$dir/e.pdf"
  ;;
paths)
  dir=$(fresh paths)
  export PKG_CONFIG_LIBDIR=$libdir/pkgconfig PKG_CONFIG_SYSROOT_DIR=$STAGE
  # shellcheck disable=SC2046 # the flags are words
  "$CC" -std=c99 -Wall -Werror -o "$dir/host" "$SRC/tests/packaging/consumer/host.c" \
        $(pkg-config --cflags --libs printara) -lsqlite3 ${HOST_LDFLAGS:-} || fail "the host does not build"
  # The installed tree as a merged-/usr system holds it: lib a link to usr/lib.
  mkdir -p "$dir/root"
  cp -a "$root" "$dir/root/usr"
  ln -s usr/lib "$dir/root/lib"
  rel=${LIBDIR#lib}
  mkdir -p "$dir/links"
  ln -s "$dir/root/usr/$LIBDIR/libPrintara.so.$VERSION" "$dir/links/libPrintara.so.$major"
  # Each way as LD_LIBRARY_PATH; the host runs in $dir, so a relative one is
  # relative to it. A display is named that does not answer: the library then
  # asks its window module, which it must find too.
  for way in "$libdir" "$dir/root/lib$rel" "$dir/links" "root/lib$rel" "$BUILD/lib"; do
    rm -f "$dir/e.pdf"
    (cd "$dir" && env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY DISPLAY=:4093 LD_LIBRARY_PATH="$way" ./host e.pdf) \
      >"$dir/out.txt" 2>"$dir/err.txt" || fail "the host failed, the library loaded through $way: $(cat "$dir/err.txt")"
    pdftotext "$dir/e.pdf" - | grep -qx "Sender" || fail "loaded through $way, the library did not find its catalogues"
  done
  ;;
deb)
  # This build's own packaging: it refuses what would make wrong packages,
  # saying why (the packages themselves: deb_test.sh).
  dir=$(fresh deb)
  if cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$dir" >"$dir/cpack.log" 2>&1; then
    [ "$PREFIX" = /usr ] && grep -q '^PRINTARA_PACKAGE_MAINTAINER:STRING=..*' "$BUILD/CMakeCache.txt" ||
      fail "cpack made packages without a maintainer or for the prefix $PREFIX"
  else
    if ! grep -q '^PRINTARA_PACKAGE_MAINTAINER:STRING=..*' "$BUILD/CMakeCache.txt"; then
      grep -q 'PRINTARA_PACKAGE_MAINTAINER' "$dir/cpack.log" || fail "cpack refused without naming the maintainer setting: $(cat "$dir/cpack.log")"
    elif [ "$PREFIX" != /usr ]; then
      grep -q 'CMAKE_INSTALL_PREFIX=/usr' "$dir/cpack.log" || fail "cpack refused without naming the prefix: $(cat "$dir/cpack.log")"
    else
      fail "cpack failed: $(cat "$dir/cpack.log")"
    fi
    ! ls "$dir"/*.deb >/dev/null 2>&1 || fail "cpack refused but left packages behind"
  fi
  ;;
*) fail "unknown step $step" ;;
esac
echo "ok: $step"
