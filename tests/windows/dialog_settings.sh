#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The settings of the "Download" dialog of tilmo.exe under Wine, in the current user's registry:
# a first run with no settings leaves the seven values of Software\Corvane\Tilmo\window after
# Close, four double words and three strings; a second start restores the place and size, the
# recent files (each of CR LF, LF or CR ends one) and the last file, and selects the saved
# connection; "top" kept as the text 120 is read as 120 and written back as text.
# dialog_settings.sh TILMO.exe DIALOG_DRIVER.exe TEMPLATE_WINEPREFIX
set -euo pipefail
tilmo_exe=$1 driver_exe=$2 template=$3
source "$(dirname "$0")/dialog_session.sh"
trap end_session EXIT
key='HKCU\Software\Corvane\Tilmo\window'

# The key's values as "NAME TYPE DATA" lines, sorted by name, with CR and LF in the
# data shown as \r and \n.
settings() {
  timeout 60 wine reg query "$key" 2>/dev/null | python3 -c '
import re, sys
text = sys.stdin.buffer.read().decode("latin-1")
# reg ends each line with CR LF; the data runs to the CR LF that starts the next value or ends
# the listing, so that a CR or LF inside the data stays with it.
for name, kind, data in re.findall(r"\r\n    (\S+)    (REG_\w+)    (.*?)(?=\r\n    \S+    REG_|\r\n\r\n\Z)",
                                   text, re.S):
    print(name, kind, data.replace("\r", "\\r").replace("\n", "\\n"))
' | LC_ALL=C sort || true
}
expect_settings() {
  local got
  got=$(settings)
  [ "$got" = "$1" ] || session_fail "the registry holds:
$got
expected:
$1"
}
# Writes values into the key with one import: seed NAME=DATA... where DATA is the value as a
# .reg file spells it ("text", dword:0000002a), or str:TEXT for a text of any bytes.
seed() {
  local entry name data
  {
    printf 'REGEDIT4\r\n\r\n[%s]\r\n' "${key/HKCU/HKEY_CURRENT_USER}"
    for entry in "$@"; do
      name=${entry%%=*} data=${entry#*=}
      if [[ $data == str:* ]]; then
        # hex(1): a string as its bytes, terminator included.
        data="hex(1):$(printf '%s\0' "${data#str:}" | od -An -tx1 -v | tr -s ' \n' ',' |
          sed 's/^,//; s/,$//')"
      fi
      printf '"%s"=%s\r\n' "$name" "$data"
    done
  } >"$session/seed.reg"
  timeout 60 wine regedit /s "$(windows_path "$session/seed.reg")" >>"$session/session.log" 2>&1 ||
    session_fail "could not import the settings"
}

list_port COM7

# First run: pick the connection, type a file, close.
start_dialog
report=$(drive find 60000 wait-item ComboBox1 COM7 20000 select ComboBox1 COM7 \
  set-text ComboBox4 'Z:\images\first.bin' layout)
close_dialog
read -r left top width height <<<"$(sed -n 's/^window //p' <<<"$report")"
[ "$left $top" = "195 111" ] || session_fail "the first run's window was not at 195, 111"
hex() { printf '0x%x' "$1"; }
expect_settings "com REG_SZ COM7
height REG_DWORD $(hex "$height")
lastosdownloaded REG_SZ Z:\\images\\first.bin
left REG_DWORD 0xc3
osdownloaded REG_SZ 
top REG_DWORD 0x6f
width REG_DWORD $(hex "$width")"

# Second run, from settings as another version or the user left them: "top" as text, a larger
# window, three recent files ended three ways, the saved connection in other letters.
seed 'top="120"' "left=dword:$(printf %08x 40)" "width=dword:$(printf %08x $((width + 100)))" \
  "height=dword:$(printf %08x $((height + 50)))" \
  "osdownloaded=str:$(printf 'Z:\\a.bin\r\nZ:\\b.bin\nZ:\\c.bin\r')" \
  'lastosdownloaded="Z:\\b.bin"' 'com="com7"'
start_dialog
# The first refresh fills the list and selects the saved connection in one go.
report=$(drive find 60000 wait-item ComboBox1 COM7 20000 layout items ComboBox1 items ComboBox4 \
  text ComboBox4)
close_dialog

expect() {
  grep -qxF -- "$1" <<<"$report" || session_fail "expected the line: $1"
}
expect "window 40 120 $((width + 100)) $((height + 50))"
expect 'client 415 223'
# Close keeps its distance from the lower right corner; the status line and the progress bar
# widen with the window.
expect 'control Button1 Button 337 198 75 25 enabled tabstop "Close"'
expect 'control Label33 Static 0 104 404 13 enabled notabstop ""'
expect 'control ProgressBar3 msctls_progress32 0 120 413 16 enabled notabstop ""'
expect 'control Button15 Button 112 72 75 25 enabled tabstop "Download"'
[ "$(grep '^item ComboBox4 ' <<<"$report")" = 'item ComboBox4 "Z:\a.bin"
item ComboBox4 "Z:\b.bin"
item ComboBox4 "Z:\c.bin"' ] || session_fail "the recent files were not restored as three entries"
expect 'text ComboBox4 "Z:\b.bin"'
index=$(grep '^item ComboBox1 ' <<<"$report" | grep -nxF 'item ComboBox1 "COM7"' | cut -d: -f1)
expect "selected ComboBox1 $((index - 1))"

expect_settings "com REG_SZ COM7
height REG_DWORD $(hex $((height + 50)))
lastosdownloaded REG_SZ Z:\\b.bin
left REG_DWORD 0x28
osdownloaded REG_SZ Z:\\a.bin\\r\\nZ:\\b.bin\\r\\nZ:\\c.bin\\r\\n
top REG_SZ 120
width REG_DWORD $(hex $((width + 100)))"
echo "dialog settings under Wine: seven values after the first close, all restored at the" \
  "second start, \"top\" kept as text"
