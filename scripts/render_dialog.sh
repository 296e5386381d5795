#!/usr/bin/env bash
# Renders the "Download" dialog under a virtual X server into a PNG, so that anyone can look
# at it without a desktop. Usage: scripts/render_dialog.sh [out.png]  (default: dialog.png)
# Builds tilmo first when it is missing; the build directory is $TILMO_BUILD_DIR or build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TILMO_BUILD_DIR:-$root/build}
out=$(realpath -m "${1:-dialog.png}")
if [ ! -x "$build/bin/tilmo" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${TILMO_BUILD_TYPE:-RelWithDebInfo} >/dev/null
  cmake --build "$build" --target tilmo
fi
# A private runtime directory: no emulator pipes from the desktop show up in the picture.
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=xcb timeout 60 \
  xvfb-run -a -s "-screen 0 800x600x24 -dpi 96" "$build/bin/tilmo" --screenshot "$out"
echo "$out"
