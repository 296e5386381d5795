#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The main job with no hardware: sets up and builds what is needed, starts the virtual
# calculator on the emulator pipe CV01, makes a 128 KiB sample image, downloads it with
# tilmo-cli, and shows that the calculator's flash now holds the image, that non-volatile
# bit 1 is set and that the calculator reset into the new system.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TILMO_BUILD_DIR:-$root/build}

bash "$root/scripts/setup.sh"
echo "== building tilmo-cli and tilmo-sim in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${TILMO_BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$build" --target tilmo-cli tilmo-sim

work=$(mktemp -d)
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
# A private emulator directory, so that the demo neither meets nor disturbs a running emulator.
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"

start_ms=$(( $(date +%s%N) / 1000000 ))
echo "== starting the virtual calculator on the emulator pipe CV01"
"$build/bin/tilmo-sim" --pipe CV01 --once --flash-out "$work/flash.bin" --summary "$work/summary.json" &
sim_pid=$!
for _ in $(seq 100); do
  [ -S "$XDG_RUNTIME_DIR/tilmo/CV01" ] && break
  kill -0 "$sim_pid" 2>/dev/null || { echo "demo: the virtual calculator did not start" >&2; exit 1; }
  sleep 0.1
done

echo "== making a 128 KiB sample image"
head -c 131072 /dev/urandom >"$work/os.bin"

echo "== tilmo-cli list"
"$build/bin/tilmo-cli" list

echo "== tilmo-cli download --port CV01 os.bin"
"$build/bin/tilmo-cli" download --port CV01 "$work/os.bin"

# The calculator resets after the last page; --once then ends the simulator.
for _ in $(seq 100); do kill -0 "$sim_pid" 2>/dev/null || break; sleep 0.1; done
wait "$sim_pid"
sim_pid=

cmp "$work/os.bin" "$work/flash.bin"
echo "ok: the virtual flash equals the image ($(stat -c %s "$work/flash.bin") bytes)"
nvm=$(grep -o '"nvm_bits":[0-9]*' "$work/summary.json" | cut -d: -f2)
[ $(( nvm & 2 )) -ne 0 ] || { echo "demo: non-volatile bit 1 is not set" >&2; exit 1; }
echo "ok: non-volatile bit 1 is set"
grep -q '"reset_seen":true' "$work/summary.json" || { echo "demo: no reset seen" >&2; exit 1; }
echo "ok: the calculator reset into the new system"
took_ms=$(( $(date +%s%N) / 1000000 - start_ms ))
printf 'demo took %d.%03d seconds after the build\n' $(( took_ms / 1000 )) $(( took_ms % 1000 ))
