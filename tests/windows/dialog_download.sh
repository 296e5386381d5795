#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A whole download by the "Download" dialog of tilmo.exe under Wine, as a user runs it, into the
# virtual calculator of the Linux build behind a pseudo-terminal that Wine shows as COM9: pick
# COM9 once the list shows it, type the file, press Download, wait for the end. The status line
# gives the time, the file joins the recent files, the progress bar stands at the last page and
# the flash holds the image byte for byte.
# dialog_download.sh TILMO.exe DIALOG_DRIVER.exe TEMPLATE_WINEPREFIX HOST_BIN
set -euo pipefail
tilmo_exe=$1 driver_exe=$2 template=$3 host_bin=$4
source "$(dirname "$0")/dialog_session.sh"
trap 'stop_calculator; end_session' EXIT
source "$here/calculator_on_com9.sh"
list_port COM9

image=$(windows_path "$work/os.bin")
start_dialog
report=$(drive find 60000 wait-item ComboBox1 COM9 20000 select ComboBox1 COM9 \
  set-text ComboBox4 "$image" click Button15 wait-outcome 150000 items ComboBox4 progress)

grep -q '^box ' <<<"$report" && session_fail "the download raised a message: $(grep '^box ' <<<"$report")"
grep -qx 'status "sent in [0-9]* seconds"' <<<"$report" || session_fail "no \"sent in N seconds\""
grep -qxF "item ComboBox4 \"$image\"" <<<"$report" || session_fail "the file is not among the recent files"
grep -qx 'progress 0 512 511' <<<"$report" || session_fail "the progress bar does not stand at the last page (511 of 512)"

close_dialog
check_flash
echo "download by the dialog over COM9 under Wine: 131072 bytes landed, the calculator reset;" \
  "$(sed -n 's/^status //p' <<<"$report")"
