#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Renders the "Download" dialog under a virtual X server into a PNG, so that anyone can look
# at it without a desktop. Usage: scripts/render_dialog.sh [out.png]  (default: dialog.png)
# The dialog is shown as a user who has used it once sees it: the virtual calculator offers
# the emulator pipe CV01, which the connection list shows and selects, and the last file is
# in its box. Builds tilmo and tilmo-sim first when they are missing; the build directory is
# $TILMO_BUILD_DIR or build/. Needs the packages of scripts/setup.sh (Xvfb, ImageMagick).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TILMO_BUILD_DIR:-$root/build}
out=$(realpath -m "${1:-dialog.png}")
if [ ! -x "$build/bin/tilmo" ] || [ ! -x "$build/bin/tilmo-sim" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${TILMO_BUILD_TYPE:-RelWithDebInfo} >/dev/null
  cmake --build "$build" --target tilmo tilmo-sim
fi

# Private runtime and configuration directories: no emulator pipes or settings of the
# desktop show up in the picture, and the user's own settings stay as they are.
scratch=$(mktemp -d)
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$scratch/run XDG_CONFIG_HOME=$scratch/config
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$XDG_CONFIG_HOME/Corvane"
printf '[window]\ncom=CV01\nosdownloaded=/home/user/os.bin\nlastosdownloaded=/home/user/os.bin\n' \
  >"$XDG_CONFIG_HOME/Corvane/Tilmo.conf"

timeout 120 "$build/bin/tilmo-sim" --pipe CV01 >/dev/null 2>&1 &
sim_pid=$!
for _ in $(seq 100); do
  [ -S "$XDG_RUNTIME_DIR/tilmo/CV01" ] && break
  kill -0 "$sim_pid" 2>/dev/null || { echo "render_dialog: tilmo-sim did not start" >&2; exit 1; }
  sleep 0.1
done

# Inside the virtual X server: the dialog starts, the picture is taken after the connection
# list's first refresh (a second after the start) has been painted, and the dialog ends.
export TILMO_BIN=$build/bin/tilmo TILMO_OUT=$out
QT_QPA_PLATFORM=xcb timeout 60 xvfb-run -a -s "-screen 0 800x600x24 -dpi 96" bash -c '
  set -euo pipefail
  "$TILMO_BIN" &
  dialog=$!
  trap "kill $dialog 2>/dev/null || true" EXIT
  for _ in $(seq 100); do
    id=$(xwininfo -root -tree | awk "/\"Download\"/ { print \$1; exit }")
    [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || { echo "render_dialog: the dialog did not show" >&2; exit 1; }
  sleep 2
  import -window "$id" "$TILMO_OUT"
'
echo "$out"
