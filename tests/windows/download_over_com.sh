#!/usr/bin/env bash
# One whole download by the Windows client under Wine into the virtual calculator of the Linux
# build, over a pseudo-terminal that Wine shows as a COM port; the flash must hold the image
# byte for byte. download_over_com.sh WIN_BIN HOST_BIN WINEPREFIX
set -euo pipefail
win_bin=$1 host_bin=$2 prefix=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -f "$prefix/dosdevices/com9"
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for f in cli.out cli.err sim.out sim.err; do
    [ -f "$work/$f" ] && { echo "--- $f" >&2; head -c 4000 "$work/$f" >&2; echo >&2; }
  done
  exit 1
}

head -c 131072 /dev/urandom >"$work/os.bin"
timeout 120 "$host_bin/tilmo-sim" --pty "$work/port" --once --flash-out "$work/flash.bin" \
  >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
for _ in $(seq 500); do
  [ -e "$work/port" ] && break
  sleep 0.02
done
[ -e "$work/port" ] || fail "tilmo-sim offered no terminal within 10 s"

# Wine opens COMn through the device its dosdevices link names.
mkdir -p "$prefix/dosdevices"
ln -sfn "$(readlink -f "$work/port")" "$prefix/dosdevices/com9"
start=$(date +%s)
set +e
(cd "$work" && timeout 90 "$here/../../scripts/wine_run.sh" "$prefix" "$win_bin/tilmo-cli.exe" \
  download --port COM9 os.bin >cli.out 2>cli.err)
status=$?
set -e
took=$(($(date +%s) - start))
[ $status -eq 0 ] || fail "tilmo-cli.exe ended with $status"
grep -q "^sent in [0-9]* seconds" "$work/cli.out" || fail "no 'sent in N seconds' line"
for _ in $(seq 250); do
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.02
done
cmp -n 131072 "$work/os.bin" "$work/flash.bin" || fail "the flash differs from the image"
grep -q '"ended_by":"reset"' "$work/sim.out" || fail "the calculator did not reset"
echo "download over COM9 under Wine: 131072 bytes landed, the calculator reset, ${took} s"
