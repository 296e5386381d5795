#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The console-mode tests of the Windows platform program on a pseudo-terminal, which Wine
# shows to the program as a console; under CTest alone its output is a pipe and they skip.
# console_mode.sh PROGRAM.exe WINEPREFIX
set -euo pipefail
program=$1 prefix=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
set +e
# The report goes next to the program's working directory: Wine takes a path from the root as
# one on the current drive.
(cd "$work" && timeout 120 script -qec "'$here/../../scripts/wine_run.sh' '$prefix' '$program' \
  --gtest_filter='VirtualTerminalOutput.*' --gtest_output=xml:result.xml" /dev/null \
  >console.txt 2>&1)
status=$?
set -e
if [ $status -ne 0 ] || ! grep -q 'tests="2"' "$work/result.xml" 2>/dev/null; then
  echo "FAIL: the console-mode tests ended with $status" >&2
  cat "$work/console.txt" >&2
  exit 1
fi
# Every test ran on the console: none was skipped for want of one.
if grep -q '<skipped' "$work/result.xml"; then
  echo "FAIL: no console on the pseudo-terminal" >&2
  cat "$work/result.xml" >&2
  exit 1
fi
echo "the console took escape sequences while asked and got its mode back after"
