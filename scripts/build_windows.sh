#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Cross-builds tilmo-cli.exe, the native dialog tilmo.exe and the tests of the parts without Qt
# for 64-bit Windows with MinGW-w64 (no virtual calculator), into build-windows/ or
# $TILMO_WIN_BUILD_DIR.
# With --test it then runs those tests under Wine, in a Wine prefix of the build's own, and the
# dialog's tests on a virtual X server, each in a throw-away copy of that prefix; with
# TILMO_HOST_BIN set to a Linux build's bin directory (holding tilmo-sim), also whole downloads
# by tilmo-cli.exe and by the dialog over a COM port into the virtual calculator. Extra
# arguments go to CMake.
# Needs the packages of scripts/setup.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TILMO_WIN_BUILD_DIR:-$root/build-windows}
prefix=$build/prefix
toolchain=$root/cmake/mingw-w64-x86_64.cmake
run_tests=0
if [ "${1:-}" = "--test" ]; then
  run_tests=1
  shift
fi

# CLI11 is header-only: its headers alone, in a prefix of their own, so that the host's
# /usr/include never reaches the cross compiler.
mkdir -p "$prefix/include" "$prefix/lib/cmake/CLI11"
rm -rf "$prefix/include/CLI"
cp -r /usr/include/CLI "$prefix/include/CLI"
cat >"$prefix/lib/cmake/CLI11/CLI11Config.cmake" <<CONFIG
if(NOT TARGET CLI11::CLI11)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "$prefix/include")
endif()
CONFIG

# googletest from the Debian sources, built by the cross compiler into the prefix once.
if [ ! -f "$prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$build/googletest" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTILMO_CROSS_PREFIX="$prefix" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=ON >/dev/null
  cmake --build "$build/googletest" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
  cmake --install "$build/googletest" >/dev/null
fi

# Test discovery and CTest run the programs through Wine.
cmake -S "$root" -B "$build/tilmo" -G Ninja -DCMAKE_BUILD_TYPE=${TILMO_BUILD_TYPE:-RelWithDebInfo} \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTILMO_CROSS_PREFIX="$prefix" \
  -DCMAKE_PREFIX_PATH="$prefix" -DTILMO_HOST_BIN="${TILMO_HOST_BIN:-}" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/wine_run.sh;$build/wineprefix" \
  -DTILMO_BUILD_GUI=ON -DTILMO_BUILD_SIM=OFF -DTILMO_BUILD_TESTS=ON -DTILMO_WERROR=ON "$@" >/dev/null
cmake --build "$build/tilmo" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

if [ $run_tests = 1 ]; then
  status=0
  ctest --test-dir "$build/tilmo" --output-on-failure -j1 || status=$?
  # The Wine prefix's server outlives the last program for a while; end it now.
  WINEPREFIX="$build/wineprefix" wineserver -k 2>/dev/null || true
  exit $status
fi
