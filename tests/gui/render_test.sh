#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The tilmo program starts under a virtual X server and shows its 315 x 173 dialog.
# Usage: render_test.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
TILMO_BUILD_DIR=$1 "$root/scripts/render_dialog.sh" "$out/dialog.png" >/dev/null
size=$(od -An -tu1 -j16 -N8 "$out/dialog.png" | tr -s ' ' | sed 's/^ //')
read -r w3 w2 w1 w0 h3 h2 h1 h0 <<<"$size"
width=$(((w3 << 24) | (w2 << 16) | (w1 << 8) | w0))
height=$(((h3 << 24) | (h2 << 16) | (h1 << 8) | h0))
if [ "$width" -ne 315 ] || [ "$height" -ne 173 ]; then
  echo "dialog rendered at ${width} x ${height}, expected 315 x 173" >&2
  exit 1
fi
