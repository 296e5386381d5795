#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# One whole download by the Windows client under Wine through an emulator pipe: pipe_relay.exe
# offers \\.\pipe\CV01 and carries its bytes to and from COM9, a pseudo-terminal into the
# virtual calculator of the Linux build; the flash must hold the image byte for byte.
# download_over_pipe.sh WIN_BIN HOST_BIN WINEPREFIX RELAY.exe
set -euo pipefail
win_bin=$1 host_bin=$2 prefix=$3 relay=$4
here=$(cd "$(dirname "$0")" && pwd)
wine_run=$here/../../scripts/wine_run.sh
relay_pid=
cleanup() {
  [ -n "$relay_pid" ] && kill "$relay_pid" 2>/dev/null && wait "$relay_pid" 2>/dev/null
  stop_calculator
}
trap cleanup EXIT
source "$here/calculator_on_com9.sh"

timeout 140 "$wine_run" "$prefix" "$relay" CV01 COM9 120 >"$work/relay.out" 2>"$work/relay.err" &
relay_pid=$!
for _ in $(seq 1500); do
  grep -q '^offered' "$work/relay.out" 2>/dev/null && break
  kill -0 "$relay_pid" 2>/dev/null || break
  sleep 0.02
done
grep -q '^offered' "$work/relay.out" || fail "pipe_relay.exe offered no pipe within 30 s"

download_through CV01
# The client's close ends the relay, which lets the port go.
wait_for_end "$relay_pid" 15 || fail "pipe_relay.exe did not end within 15 s of the client"
set +e
wait "$relay_pid"
relay_status=$?
set -e
relay_pid=
[ $relay_status -eq 0 ] || fail "pipe_relay.exe ended with $relay_status"
check_flash
echo "download through \\\\.\\pipe\\CV01 under Wine: 131072 bytes landed, the calculator reset, ${took} s"
echo "relay: $(tr -d '\r' <"$work/relay.out" | tail -n 1)"
