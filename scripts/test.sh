#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Sets up a fresh machine, builds and runs the tests.
#
#   test.sh [CMAKE ARGS]    every test in build/, then a build without the dialog and the virtual
#                           calculator in build-lean/ (built, not run), then each fuzz target
#                           fuzzed briefly from its seeds in build-fuzz/ (Clang, libFuzzer)
#   test.sh --quick         the unit tests alone (CTest label unit), in build/: about a minute
#                           once the build is there; for every change, before the whole run
#   test.sh --asan          every test under AddressSanitizer and UndefinedBehaviorSanitizer
#                           in build-asan/
#   test.sh --fuzz          the fuzz targets alone
#   test.sh --lean          the build without the dialog and the virtual calculator alone
#   test.sh --windows       the Windows cross build (MinGW-w64) in build-windows/, its tests
#                           run under Wine; the plain run makes it too, after build-lean/
#
# The build directory is build/ or $TILMO_BUILD_DIR; the others take its name with -asan,
# -lean or -fuzz appended. TILMO_FUZZ_SECONDS: how long each target is fuzzed (20). Compilers
# run through ccache where it is installed (CMAKE_CXX_COMPILER_LAUNCHER overrides).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=normal
case "${1:-}" in
  --quick | --asan | --fuzz | --lean | --windows)
    mode=${1#--}
    shift
    ;;
esac
build=${TILMO_BUILD_DIR:-$root/build}

"$root/scripts/setup.sh"
export QT_QPA_PLATFORM=offscreen
# Read by sanitizer builds only.
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1
if [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ] && command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi

run_suite() {
  TILMO_BUILD_DIR=$1 "$root/scripts/build.sh" "${@:2}"
  ctest --test-dir "$1" --output-on-failure --timeout 300 -j 2
}

# Where Qt or the emulator's library is missing: the client, the libraries and their tests must
# still build. The same flags as the main build, so ccache serves most of it; not run, as the
# main suite runs these tests already.
run_lean_build() {
  TILMO_BUILD_DIR=$build-lean TILMO_PRESET=lean "$root/scripts/build.sh"
}

# The client and the tests of the parts without Qt, built for Windows and run under Wine, with
# a whole download over a COM port into the main build's virtual calculator where it has one.
run_windows_build() {
  local host_bin=
  [ -x "$build/bin/tilmo-sim" ] && host_bin=$build/bin
  TILMO_WIN_BUILD_DIR=$build-windows TILMO_HOST_BIN=$host_bin "$root/scripts/build_windows.sh" --test
}

run_fuzzers() {
  local fuzz_build=$build-fuzz
  # Only what the targets need: the libraries, and no tests or dialog.
  (cd "$root" && cmake --preset fuzz -B "$fuzz_build" \
    -DTILMO_FUZZ_SECONDS="${TILMO_FUZZ_SECONDS:-20}" >/dev/null)
  cmake --build "$fuzz_build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" \
    --target host_download_fuzz agent_exchange_fuzz sim_monitor_fuzz \
    sim_xmodem_fuzz
  ctest --test-dir "$fuzz_build" --output-on-failure -j 2
}

case $mode in
  quick)
    TILMO_BUILD_DIR=$build "$root/scripts/build.sh" "$@"
    ctest --test-dir "$build" --output-on-failure --timeout 300 -j 2 -L '^unit$'
    ;;
  normal)
    run_suite "$build" "$@"
    run_lean_build
    run_windows_build
    run_fuzzers
    ;;
  asan) TILMO_PRESET=asan run_suite "$build-asan" "$@" ;;
  fuzz) run_fuzzers ;;
  lean) run_lean_build ;;
  windows) run_windows_build ;;
esac
