# SPDX-License-Identifier: GPL-2.0-or-later
# Sourced by the Windows dialog's tests and its picture script, with tilmo_exe, driver_exe and
# template (a Wine prefix, made here when missing) set. Gives each run a world of its own:
#   session         a scratch folder; session.log collects what the programs said
#   prefix          a throw-away Wine prefix inside it: the template's files hard-linked, its
#                   registry copied, no settings of the dialog
#   DISPLAY         a virtual X server of its own (the server picks a free display itself)
# and the functions below. end_session stops and removes all of it; the caller traps it.
# Every wait is bounded.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The virtual desktop the dialog shows on: big enough for the dialog at its designed place.
desktop=tilmo
desktop_size=640x400

session_fail() {
  echo "FAIL: $*" >&2
  [ -f "$session/session.log" ] && { echo "--- session.log" >&2; tail -c 6000 "$session/session.log" >&2; }
  exit 1
}

# The template prefix, booted once (a minute or so); the build's other Windows tests share it.
if [ ! -f "$template/system.reg" ]; then
  mkdir -p "$template"
  WINEPREFIX=$template timeout 300 wineboot --init >/dev/null 2>&1 || true
  WINEPREFIX=$template timeout 60 wineserver -w 2>/dev/null || true
  [ -f "$template/system.reg" ] || session_fail "wineboot made no prefix in $template"
fi

# Beside the template, so that its files can be hard-linked rather than copied.
session=$(mktemp -d "$(dirname "$template")/dialog-session.XXXXXX")
prefix=$session/prefix
xvfb_pid=
mkdir -p "$prefix"
cp -al "$template/drive_c" "$prefix/drive_c"
cp -a "$template"/*.reg "$prefix/"
[ -f "$template/.update-timestamp" ] && cp -a "$template/.update-timestamp" "$prefix/"
mkdir -p "$prefix/dosdevices"
ln -s ../drive_c "$prefix/dosdevices/c:"
ln -s / "$prefix/dosdevices/z:"
# Wine looks for the Windows fonts (MS Sans Serif, the dialog's, among them) in the prefix's
# Fonts folder, which wineboot leaves empty here: without them every face falls back to one of
# the host's and the controls take other sizes.
ln -sf /usr/share/wine/fonts/* "$prefix/drive_c/windows/Fonts/"
export WINEPREFIX=$prefix

# A test stopped by its time limit cleans up all the same.
trap 'exit 143' TERM
trap 'exit 130' INT
end_session() {
  timeout 20 wineserver -k 2>/dev/null || true
  timeout 20 wineserver -w 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$session"
}

# The X server writes its display number once it takes connections.
coproc XVFB { exec Xvfb -displayfd 1 -screen 0 800x600x24 -dpi 96 -nolisten tcp 2>/dev/null; }
xvfb_pid=$XVFB_PID
read -r -t 20 display_number <&"${XVFB[0]}" || session_fail "Xvfb gave no display within 20 s"
export DISPLAY=:$display_number

# One Wine server for the whole session, so that the volatile part of the registry (the serial
# device map) stays as the test sets it between the programs; it goes by itself a minute after
# the last program, should end_session never run. What it says when stopped is of no interest.
timeout 20 wineserver -p60 2>/dev/null || session_fail "no Wine server"
timeout 120 wine reg delete 'HKCU\Software\Corvane' /f >>"$session/session.log" 2>&1 || true

# Windows path of a file of this machine (Wine shows / as Z:).
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# Lists a port named NAME in the serial-device map, as a port's driver does: list_port NAME
list_port() {
  timeout 60 wine reg add 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v "\\Device\\Tilmo$1" \
    /t REG_SZ /d "$1" /f >>"$session/session.log" 2>&1 || session_fail "could not list $1"
}

# Starts tilmo.exe on the session's virtual desktop; returns at once.
dialog_pid=
start_dialog() {
  timeout 300 wine explorer "/desktop=$desktop,$desktop_size" "$tilmo_exe" \
    >>"$session/session.log" 2>&1 &
  dialog_pid=$!
}

# Runs the driver's commands against the dialog; its report goes to standard output and the
# session log. drive COMMAND [ARGS]...
drive() {
  local out status=0
  # Text-mode standard output: lines end in CR LF.
  out=$(timeout 240 wine "$driver_exe" --desktop "$desktop" "$@" 2>>"$session/session.log" |
    tr -d '\r') || status=$?
  printf '%s\n' "$out" | tee -a "$session/session.log"
  [ $status -eq 0 ] || session_fail "the driver ended with $status on: $*"
}

# Presses Close; the dialog goes and its program ends, each within 20 s.
close_dialog() {
  drive find 20000 click Button1 wait-closed 20000 >/dev/null
  for _ in $(seq 1000); do
    kill -0 "$dialog_pid" 2>/dev/null || return 0
    sleep 0.02
  done
  session_fail "tilmo.exe still ran 20 s after its dialog closed"
}

# The settings as Wine's reg tool shows them (blank output when the key is missing).
settings() { timeout 60 wine reg query 'HKCU\Software\Corvane\Tilmo\window' 2>/dev/null | tr -d '\r' || true; }
