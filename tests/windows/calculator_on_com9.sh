# SPDX-License-Identifier: GPL-2.0-or-later
# Sourced by the Windows download tests, with here (their folder), win_bin (the Windows build's
# bin directory), host_bin (a Linux build's) and prefix (the Wine prefix) set: a scratch folder
# $work holding a 131,072-byte image os.bin, and the virtual calculator of the Linux build
# behind a pseudo-terminal that Wine shows as COM9.
# Each log the tests write into $work is shown when a check fails.
work=$(mktemp -d)
sim_pid=
stop_calculator() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -f "$prefix/dosdevices/com9"
  rm -rf "$work"
}
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.out "$work"/*.err; do
    [ -f "$f" ] && { echo "--- ${f##*/}" >&2; head -c 4000 "$f" >&2; echo >&2; }
  done
  exit 1
}
# Waits up to SECONDS for process PID to end: wait_for_end PID SECONDS
wait_for_end() {
  for _ in $(seq $(($2 * 50))); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.02
  done
  return 1
}

# A system of random bytes padded with zeros to 128 KiB, as real images are: the end of its last
# page can be probed for lost bytes, so the download ends in a plain "sent in N seconds".
{ head -c 130000 /dev/urandom; head -c 1072 /dev/zero; } >"$work/os.bin"
timeout 150 "$host_bin/tilmo-sim" --pty "$work/port" --once --flash-out "$work/flash.bin" \
  --summary "$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
for _ in $(seq 500); do
  [ -e "$work/port" ] && break
  sleep 0.02
done
[ -e "$work/port" ] || fail "tilmo-sim offered no terminal within 10 s"
# Wine opens COMn through the device its dosdevices link names.
mkdir -p "$prefix/dosdevices"
ln -sfn "$(readlink -f "$work/port")" "$prefix/dosdevices/com9"

# tilmo-cli.exe under Wine sends os.bin through PORT; it must end with 0 and say "sent in N
# seconds". Sets took (whole seconds). Needs win_bin: download_through PORT
download_through() {
  local start status
  start=$(date +%s)
  set +e
  (cd "$work" && timeout 90 "$here/../../scripts/wine_run.sh" "$prefix" "$win_bin/tilmo-cli.exe" \
    download --port "$1" os.bin >cli.out 2>cli.err)
  status=$?
  set -e
  took=$(($(date +%s) - start))
  [ $status -eq 0 ] || fail "tilmo-cli.exe ended with $status"
  grep -q "^sent in [0-9]* seconds" "$work/cli.out" || fail "no 'sent in N seconds' line"
}

# Once the host let the port go: the calculator took the whole image and reset.
check_flash() {
  wait_for_end "$sim_pid" 15 || fail "tilmo-sim did not end within 15 s of the host"
  cmp -n 131072 "$work/os.bin" "$work/flash.bin" || fail "the flash differs from the image"
  grep -q '"ended_by":"reset"' "$work/sim.out" || fail "the calculator did not reset"
}
