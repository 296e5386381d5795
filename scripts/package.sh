#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the packages from this tree (a clean clone is enough): the Debian packages tilmo-cli,
# tilmo (the dialog) and tilmo-sim, checked by lintian, and the zip of the Windows executables
# from the MinGW-w64 cross build.
#
#   package.sh [--linux-only] [OUT_DIR]   the packages land in OUT_DIR (default dist/)
#
# --linux-only makes the Debian packages alone, without the Windows toolchain.
# Release builds of the programs alone, without the tests, in build-package/ and
# build-package-windows/ (or $TILMO_PACKAGE_BUILD_DIR and that name with -windows appended),
# with Debian's hardening flags. Sets up the machine first (scripts/setup.sh): that step needs
# root where packages are missing, nothing after it does.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
linux_only=0
if [ "${1:-}" = "--linux-only" ]; then
  linux_only=1
  shift
fi
out=$(realpath -m "${1:-$root/dist}")
build=${TILMO_PACKAGE_BUILD_DIR:-$root/build-package}
if [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ] && command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi

setup_args=()
[ $linux_only = 1 ] && setup_args=(--linux-only)
if ! "$root/scripts/setup.sh" "${setup_args[@]}"; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "package.sh: the set-up step needs root to install the packages above; run" >&2
    echo "  sudo bash scripts/setup.sh ${setup_args[*]}" >&2
    echo "once, then package.sh again as yourself." >&2
  fi
  exit 1
fi
mkdir -p "$out"

echo "== the Debian packages, built in $build"
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
TILMO_BUILD_DIR=$build TILMO_PRESET=release "$root/scripts/build.sh" \
  "-DCMAKE_CXX_FLAGS=$(flags CPPFLAGS) $(flags CXXFLAGS)" \
  "-DCMAKE_EXE_LINKER_FLAGS=$(flags LDFLAGS)"
rm -f "$out"/tilmo_*.deb "$out"/tilmo-cli_*.deb "$out"/tilmo-sim_*.deb
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >/dev/null
rm -rf "$out/_CPack_Packages"
debs=("$out"/tilmo_*.deb "$out"/tilmo-cli_*.deb "$out"/tilmo-sim_*.deb)

echo "== lintian"
status=0
verdict=$(lintian --fail-on error --tag-display-limit 0 "${debs[@]}" 2>&1) || status=$?
verdict=$(grep -v '^running with root privileges' <<<"$verdict" || true)
echo "${verdict:-no errors, no warnings}"
if [ $status -ne 0 ]; then
  echo "package.sh: lintian reports errors in the Debian packages" >&2
  exit 1
fi

packages=("${debs[@]}")
if [ $linux_only = 0 ]; then
  echo "== the Windows zip, built in $build-windows"
  TILMO_WIN_BUILD_DIR=$build-windows TILMO_BUILD_TYPE=Release "$root/scripts/build_windows.sh" \
    -DTILMO_BUILD_TESTS=OFF
  rm -f "$out"/tilmo-*-win64.zip
  cpack -G ZIP --config "$build-windows/tilmo/CPackConfig.cmake" -B "$out" >/dev/null
  rm -rf "$out/_CPack_Packages"
  packages+=("$out"/tilmo-*-win64.zip)
fi

for package in "${packages[@]}"; do
  echo "$package ($(stat -c %s "$package") bytes)"
done
