#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Renders the Windows "Download" dialog (tilmo.exe under Wine, on a virtual X server) into a PNG,
# as it looks once its connection list is filled: COM9 listed and picked, so that Download is
# enabled. Usage: scripts/render_dialog_windows.sh [out.png]  (default: dialog-windows.png)
# Cross-builds first when tilmo.exe is missing; the build directory is $TILMO_WIN_BUILD_DIR or
# build-windows/. Needs the packages of scripts/setup.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TILMO_WIN_BUILD_DIR:-$root/build-windows}
out=$(realpath -m "${1:-dialog-windows.png}")
tilmo_exe=$build/tilmo/bin/tilmo.exe
driver_exe=$build/tilmo/bin/dialog_driver.exe
template=$build/wineprefix
if [ ! -f "$tilmo_exe" ] || [ ! -f "$driver_exe" ]; then
  TILMO_WIN_BUILD_DIR=$build "$root/scripts/build_windows.sh" >&2
fi
source "$root/tests/windows/dialog_session.sh"
trap end_session EXIT

# Listed only: the picture needs no device behind the port.
list_port COM9
start_dialog
report=$(drive find 60000 wait-item ComboBox1 COM9 20000 select ComboBox1 COM9 layout show)
read -r left top width height <<<"$(sed -n 's/^window //p' <<<"$report")"
# The frame and title bar, drawn by Wine's desktop, follow the dialog's own painting.
sleep 1
timeout 60 import -window root -crop "${width}x${height}+${left}+${top}" +repage "$out" ||
  session_fail "no screenshot"
close_dialog
echo "$out"
