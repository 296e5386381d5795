#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# tilmo-cli.exe under Wine, given a file where a port belongs: by its path, by a path up from a
# port's device path, and by a port name that leads to the file (a COM link of the Wine prefix
# to a regular file). Each must end as a connection that could not be opened, say that the
# name is no serial device, and leave the file as it was: no sync bytes, no "N#".
# file_as_port.sh WIN_BIN WINEPREFIX
set -euo pipefail
win_bin=$1 prefix=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
# A COM number that no other test of the prefix uses.
link=$prefix/dosdevices/com23
trap 'rm -rf "$work"; rm -f "$link"' EXIT
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/cli.out "$work"/cli.err; do
    [ -f "$f" ] && { echo "--- ${f##*/}" >&2; cat "$f" >&2; }
  done
  exit 1
}

printf 'the start of a file the user keeps\n' >"$work/mycom.txt"
cp "$work/mycom.txt" "$work/original.txt"
head -c 4096 /dev/urandom >"$work/os.bin"
mkdir -p "$prefix/dosdevices"
ln -sfn "$work/mycom.txt" "$link"
# The file as Wine names it: the Z: drive is the Linux root.
file="Z:${work//\//\\}\\mycom.txt"

for port in "$file" "COM9\\..\\..\\$file" "\\\\.\\COM9\\..\\..\\$file" COM23; do
  set +e
  (cd "$work" && timeout 60 "$here/../../scripts/wine_run.sh" "$prefix" "$win_bin/tilmo-cli.exe" \
    download --partial --port "$port" os.bin >cli.out 2>cli.err)
  status=$?
  set -e
  [ $status -eq 5 ] || fail "--port $port: ended with $status, not 5 (no connection)"
  grep -qF "cound not connect to calculator" "$work/cli.err" "$work/cli.out" ||
    fail "--port $port: no 'could not connect' message"
  grep -qF "$port is not a serial device" "$work/cli.err" "$work/cli.out" ||
    fail "--port $port: the cause was not told"
  cmp -s "$work/original.txt" "$work/mycom.txt" || fail "--port $port: the file was written to"
done
echo "a file named as the port was refused four ways and left as it was"
