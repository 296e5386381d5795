#!/usr/bin/env bash
# Builds the packages from this tree (a clean clone is enough): the Debian package of the
# three programs, and the zip of the Windows executables from the MinGW-w64 cross build.
#
#   package.sh [OUT_DIR]    the packages land in OUT_DIR (default dist/)
#
# Release builds of the programs alone, without the tests, in build-package/ and
# build-package-windows/ (or $TILMO_PACKAGE_BUILD_DIR and that name with -windows appended).
# Sets up the machine first (scripts/setup.sh, as root where packages are missing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/dist}")
build=${TILMO_PACKAGE_BUILD_DIR:-$root/build-package}
if [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ] && command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi

"$root/scripts/setup.sh"
mkdir -p "$out"

echo "== the Debian package, built in $build"
TILMO_BUILD_DIR=$build TILMO_BUILD_TYPE=Release "$root/scripts/build.sh" -DTILMO_BUILD_TESTS=OFF
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >/dev/null
rm -rf "$out/_CPack_Packages"

echo "== the Windows zip, built in $build-windows"
TILMO_WIN_BUILD_DIR=$build-windows TILMO_BUILD_TYPE=Release "$root/scripts/build_windows.sh" \
  -DTILMO_BUILD_TESTS=OFF
cpack -G ZIP --config "$build-windows/tilmo/CPackConfig.cmake" -B "$out" >/dev/null
rm -rf "$out/_CPack_Packages"

for package in "$out"/tilmo_*.deb "$out"/tilmo-*.zip; do
  echo "$package ($(stat -c %s "$package") bytes)"
done
