#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs the serial channel's tests under Wine on COM8, joined back to back with COM9 (two
# pseudo-terminals and a relay) as the far end: serial_over_pty.sh TEST.exe WINEPREFIX [ARGS...]
set -euo pipefail
test_exe=$1 prefix=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
coproc LINK { exec python3 "$here/pty_link.py"; }
link_pid=$LINK_PID
cleanup() {
  exec {LINK[1]}>&- 2>/dev/null || true
  kill "$link_pid" 2>/dev/null || true
  wait "$link_pid" 2>/dev/null || true
  rm -f "$prefix/dosdevices/com8" "$prefix/dosdevices/com9"
}
trap cleanup EXIT
read -r -t 10 near far <&"${LINK[0]}"
mkdir -p "$prefix/dosdevices"
ln -sfn "$near" "$prefix/dosdevices/com8"
ln -sfn "$far" "$prefix/dosdevices/com9"
TILMO_TEST_COM=COM8 TILMO_TEST_FAR_COM=COM9 "$here/../../scripts/wine_run.sh" "$prefix" "$test_exe" "$@"
