#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Makes tilmo.ico, the Windows programs' icon, from the dialog's drawing (../tilmo.svg) in the
# sizes Windows shows (16 to 256 pixels). The icon is kept in the tree, so that a build needs
# neither tool; run this again after the drawing changes.
# Needs rsvg-convert (librsvg2-bin) and icotool (icoutils).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pngs=()
for size in 16 24 32 48 64 256; do
  rsvg-convert -w "$size" -h "$size" -o "$work/$size.png" "$here/../tilmo.svg"
  pngs+=("$work/$size.png")
done
# The largest size stays PNG inside the icon, as Windows reads it; the others are bitmaps.
icotool --create --output="$here/tilmo.ico" "${pngs[@]:0:5}" --raw="${pngs[5]}"
echo "$here/tilmo.ico ($(stat -c %s "$here/tilmo.ico") bytes)"
