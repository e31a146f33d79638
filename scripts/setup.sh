#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, and only
# those that are missing: with everything present it needs neither apt nor root.
# Real package names only (a virtual one is never "installed" and would be
# asked for on every run).
set -euo pipefail
PKGS=(g++ cmake ninja-build pkg-config
      qt6-base-dev qt6-svg-dev libgl-dev qt6-translations-l10n
      libsqlite3-dev libpq-dev libgtest-dev
      gettext poppler-utils fonts-liberation2 fonts-dejavu-core fonts-dejavu-extra
      dpkg-dev file
      cups printer-driver-cups-pdf
      clang llvm libclang-rt-14-dev
      postgresql libharfbuzz-dev zlib1g-dev qpdf xvfb xauth
      lintian doxygen fonts-wine
      make man-db python3
      libxcb1-dev heaptrack
      libdeflate-dev
      libfontconfig-dev
      mmdebstrap
      locales
      unixodbc-dev odbc-mariadb odbc-postgresql libsqliteodbc mariadb-server)

# The packages of the list that dpkg does not have installed (for any architecture).
missing_packages() {
  local installed
  installed=$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "$@" 2>/dev/null |
              awk '$2 == "installed" { sub(/:.*/, "", $1); print $1 }' || true)
  local p
  for p in "$@"; do
    grep -qxF -- "$p" <<<"$installed" || echo "$p"
  done
}

mapfile -t missing < <(missing_packages "${PKGS[@]}")
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}" >&2
if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null; then
  SUDO=(sudo)
else
  echo "setup: these packages are missing and this user cannot install them:" >&2
  echo "  apt-get install ${missing[*]}" >&2
  exit 1
fi
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"

mapfile -t still < <(missing_packages "${missing[@]}")
if [ ${#still[@]} -gt 0 ]; then
  echo "setup: still not installed (not a real package name?): ${still[*]}" >&2
  exit 1
fi
