#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# tilmo-sim's command line: the options scripts rely on are documented, and bad ones refused.
set -euo pipefail
sim=$1
help=$("$sim" --help)
for option in --pipe --pty --baud --page-ms --latency --flash-in --flash-out --fault --once --flash-pages \
    --random-faults --every-form --relay-forms --byte-forms --fresh-flash --per-session --summary; do
  grep -q -- "$option" <<<"$help" || { echo "--help lacks $option" >&2; exit 1; }
done
for form in silent-monitor noise short-read no-c nak-block silent-block nak-eot silent-eot \
    silent-after-go bad-checksum drop-byte extra-byte stray-reply flip-byte hangup-after-page \
    hangup-at hangup-in-page trickle read-short read-flip read-silent read-hangup garble-reply \
    close-in-page hold-reply flip-at drop-at extra-at hangup-at-byte close-at; do
  grep -q -- "  $form" <<<"$help" || { echo "--help lacks the fault $form" >&2; exit 1; }
done
expect_refused() {
  set +e
  "$sim" "$@" >/dev/null 2>&1
  local status=$?
  set -e
  [ "$status" -ne 0 ] || { echo "accepted: $*" >&2; exit 1; }
}
expect_refused --pipe CV01 --fault no-such-fault
expect_refused --pipe CV01 --pty /tmp/x
expect_refused --baud 115200
expect_refused --pipe ../CV01
expect_refused --pipe CV01 --fault hangup-at:nowhere
expect_refused --pipe CV01 --fault extra-byte:5:1:100
expect_refused --pipe CV01 --fault flip-byte:5:1:0
expect_refused --pipe CV01 --random-faults x
expect_refused --pipe CV01 --relay-forms
expect_refused --pipe CV01 --byte-forms
expect_refused --pipe CV01 --fault read-short:1:4
expect_refused --pipe CV01 --fault read-flip:1:sometimes
expect_refused --pipe CV01 --summary /nonexistent-dir/summary.json
# The new forms say what their numbers may be.
expect_message() {
  local fault=$1 message=$2 said
  said=$("$sim" --pipe CV01 --fault "$fault" 2>&1 >/dev/null) && { echo "accepted: $fault" >&2; exit 1; }
  [ "$said" = "tilmo-sim: bad fault \"$fault\": $message (see --help)" ] ||
    { echo "refusing $fault: $said" >&2; exit 1; }
}
expect_message garble-reply:5:0 "N is a byte's number from 0; MASK is 1 or 2 hex digits, not 00"
expect_message close-in-page:5:268 "P is a page from 0; N is a count of bytes from 0 to 267"
expect_message close-in-page:5 "P is a page from 0; N is a count of bytes from 0 to 267"
expect_message hold-reply:5:0 "N is a byte's number from 0; MS is 1 to 60000 milliseconds"
expect_message hold-reply:5 "N is a byte's number from 0; MS is 1 to 60000 milliseconds"
expect_message flip-at:5:0 "N is a byte's number from 0; MASK is 1 or 2 hex digits, not 00"
expect_message drop-at:5:0 "N is a byte's number from 0; COUNT is 1 or more"
expect_message extra-at:5:100 "N is a byte's number from 0; VALUE is 1 or 2 hex digits"
expect_message hangup-at-byte "N is a byte's number from 0"
expect_message close-at:x "N is a count of bytes from 0"

# One session over the pseudo-terminal: the answer to "N#", a read of the flash loaded from a
# file shorter than it (the rest is erased), the trace, the summary at exit.
work=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
printf 'ABCDEF' >"$work/flash-in.bin"
"$sim" --pty "$work/port" --once --per-session --trace "$work/trace.txt" \
  --flash-in "$work/flash-in.bin" --flash-out "$work/flash.bin" --summary "$work/out.json" >"$work/stdout.txt" 2>"$work/err.txt" &
sim_pid=$!
for _ in $(seq 100); do [ -e "$work/port" ] && break; sleep 0.1; done
[ -e "$work/port" ] || { echo "no terminal offered" >&2; exit 1; }
exec 3<>"$work/port"
# The host sets a raw mode of its own, as every serial host does, and reads the bytes as they
# are (bash's read on a terminal would turn CR into LF).
stty raw -echo <&3
printf '\x80\x80#N#WFFFFFF60,00000100#w00100004,4#' >&3
answer=$(timeout 5 dd bs=1 count=6 <&3 2>/dev/null | od -An -tx1 | tr -d ' \n')
[ "$answer" = 0a0d4546ffff ] || { echo "answer to N# and the read was '$answer'" >&2; exit 1; }
exec 3>&-
for _ in $(seq 100); do kill -0 "$sim_pid" 2>/dev/null || break; sleep 0.1; done
wait "$sim_pid" || { echo "tilmo-sim failed" >&2; exit 1; }
sim_pid=
# The session's line, then the summary at exit: the same, for one session.
[ "$(wc -l <"$work/out.json")" -eq 2 ] && [ "$(sed -n 1p "$work/out.json")" = "$(sed -n 2p "$work/out.json")" ] ||
  { echo "summary lines: $(cat "$work/out.json")" >&2; exit 1; }
grep -q '"ended_by":"closed"' "$work/out.json" || { echo "summary: $(cat "$work/out.json")" >&2; exit 1; }
# A person watching gets one short line at exit; standard output stays free for the scripts'.
[ ! -s "$work/stdout.txt" ] || { echo "standard output: $(cat "$work/stdout.txt")" >&2; exit 1; }
expected_line="tilmo-sim: 1 session, 0 pages programmed, bit 1 clear, ended by closed, flash cksum"
[[ $(tail -n 1 "$work/err.txt") == "$expected_line "[0-9]* ]] ||
  { echo "last line on standard error: $(tail -n 1 "$work/err.txt")" >&2; exit 1; }
# The file, then erased bytes: the flash as loaded, which the read left alone.
{ cat "$work/flash-in.bin"; head -c $((131072 - 6)) /dev/zero | tr '\0' '\377'; } >"$work/expected.bin"
cmp -s "$work/flash.bin" "$work/expected.bin" || { echo "flash not as loaded" >&2; exit 1; }
grep -q "\"faults\":\[\],\"flash_cksum\":$(cksum <"$work/expected.bin" | cut -d' ' -f1)}\$" "$work/out.json" ||
  { echo "faults or cksum: $(cat "$work/out.json")" >&2; exit 1; }
grep -q '"flash_reads":1,' "$work/out.json" || { echo "flash reads: $(cat "$work/out.json")" >&2; exit 1; }
grep -q '"register_writes":\[{"address":"FFFFFF60","value":"00000100"}\]' "$work/out.json" ||
  { echo "writes not recorded: $(cat "$work/out.json")" >&2; exit 1; }
grep -qE '^\+ *[0-9]+\.[0-9]{3} ms < 0a 0d$' "$work/trace.txt" ||
  { echo "trace: $(cat "$work/trace.txt")" >&2; exit 1; }
[ "$(stat -c %s "$work/flash.bin")" -eq 131072 ] || { echo "flash file size" >&2; exit 1; }
echo ok
