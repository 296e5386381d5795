#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The "Download" dialog of tilmo.exe under Wine, as it opens on a first run: its caption, frame,
# place and client size, each control's place in client pixels, text and state, and the order
# Tab walks. dialog_layout.sh TILMO.exe DIALOG_DRIVER.exe TEMPLATE_WINEPREFIX
set -euo pipefail
tilmo_exe=$1 driver_exe=$2 template=$3
source "$(dirname "$0")/dialog_session.sh"
trap end_session EXIT

start_dialog
report=$(drive find 60000 layout progress)

expect() {
  grep -qxF -- "$1" <<<"$report" || session_fail "expected the line: $1"
}
expect 'found "Download" #32770'
expect 'client 315 173'
expect 'frame fixed closebox nominbox nomaxbox'
expect 'progress 0 100 0'
grep -q '^window 195 111 ' <<<"$report" || session_fail "the window is not at 195, 111"

# Controls in the dialog's order, which is the Tab order: name, class, left top width height,
# state, tab stop, text. The progress bar takes no focus but keeps its place in the order.
# The labels come after them and are checked on their own below.
want_controls=(
  'ComboBox1 ComboBox 56 8 145 21 enabled tabstop ""'
  'Button1 Button 237 148 75 25 enabled tabstop "Close"'
  'Button15 Button 112 72 75 25 disabled tabstop "Download"'
  'ProgressBar3 msctls_progress32 0 120 313 16 enabled notabstop ""'
  'ComboBox4 ComboBox 56 40 145 21 enabled tabstop ""'
  'Button14 Button 208 40 75 25 enabled tabstop "Browse"'
)
mapfile -t controls < <(sed -n 's/^control //p' <<<"$report" | grep -v '^Label')
[ ${#controls[@]} -eq ${#want_controls[@]} ] ||
  session_fail "expected ${#want_controls[@]} controls besides the labels, found ${#controls[@]}"
for i in "${!want_controls[@]}"; do
  # The connection list may already hold the first refresh's ports: its text is not checked.
  got=${controls[$i]} want=${want_controls[$i]}
  [ "${want%% *}" = ComboBox1 ] && got=${got% \"*}' ""'
  [ "$got" = "$want" ] || session_fail "control $i: expected '$want', got '${controls[$i]}'"
done

# Labels: at their designed top and height, their text whole, within the space left of the
# lists (a label may be wider than designed to keep its text whole). The status line is empty.
label() {
  local name=$1 left=$2 top=$3 width=$4 height=$5 text=$6 line x y w h
  line=$(grep "^control $name Static " <<<"$report") || session_fail "no $name"
  read -r x y w h <<<"$(cut -d' ' -f4-7 <<<"$line")"
  [ "$y" = "$top" ] && [ "$h" = "$height" ] || session_fail "$name at top $y height $h: $line"
  [ "$x" -ge 0 ] && [ $((x + w)) -le 56 ] && [ "$w" -ge "$width" ] && [ "$x" -le "$left" ] ||
    session_fail "$name placed at $x width $w, expected within 0..56 from $left width $width"
  [[ $line == *" enabled notabstop \"$text\"" ]] || session_fail "$name: $line"
}
label Label22 0 8 52 13 "Connect to"
label Label32 32 40 16 13 "File"
expect 'control Label33 Static 0 104 304 13 enabled notabstop ""'

close_dialog
echo "dialog layout under Wine: as designed"
