#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The client as a process, where signals, closed streams and pipes matter: tilmo-cli against
# tilmo-sim on the emulator pipe. Usage: process_test.sh BIN_DIR CASE. Every wait is bounded.
set -euo pipefail
bin=$1
case_name=$2

# The work directory, its clean-up and fail() are the end-to-end scripts' own.
source "$(cd "$(dirname "$0")/../e2e" && pwd)/lib.sh"
image=$work/os.bin
head -c 131072 /dev/urandom >"$image"

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

start_sim() {
  timeout 120 "$bin/tilmo-sim" --pipe CV01 --once --flash-out "$work/flash.bin" \
    --summary "$work/sim.out" "$@" 2>"$work/sim.err" &
  sim_pid=$!
  pids+=("$sim_pid")
  for _ in $(seq 100); do
    [ -e "$XDG_RUNTIME_DIR/tilmo/CV01" ] && return 0
    kill -0 "$sim_pid" 2>/dev/null || fail "tilmo-sim did not start"
    sleep 0.1
  done
  fail "tilmo-sim offered no pipe within 10 s"
}
# The simulator's one session ends when the client lets go of the pipe; then it exits.
wait_sim() {
  for _ in $(seq 100); do kill -0 "$sim_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$sim_pid" 2>/dev/null && fail "tilmo-sim still holds its session 10 s on"
  wait "$sim_pid" || fail "tilmo-sim failed"
}
start_cli() {
  timeout 60 "$bin/tilmo-cli" download --port CV01 "$@" >"$work/cli.out" 2>"$work/cli.err" &
  cli_pid=$!
  pids+=("$cli_pid")
}
# wait_for PATTERN FILE SECONDS
wait_for() {
  for _ in $(seq $(( $3 * 10 ))); do
    grep -q -- "$1" "$2" 2>/dev/null && return 0
    kill -0 "$cli_pid" 2>/dev/null || fail "tilmo-cli ended before \"$1\""
    sleep 0.1
  done
  fail "no \"$1\" within $3 s"
}
# stop_cli SIGNAL: sends it, waits for the end; sets status and took_ms. The signal goes to the
# timeout wrapper, which passes it on to the client and then to its whole process group: the
# client gets it twice within a moment, as from a Ctrl-C in a terminal, and must take that as
# one request.
stop_cli() {
  local start
  start=$(now_ms)
  kill -"$1" "$cli_pid"
  set +e
  for _ in $(seq 100); do kill -0 "$cli_pid" 2>/dev/null || break; sleep 0.05; done
  took_ms=$(( $(now_ms) - start ))
  wait "$cli_pid"
  status=$?
  set -e
  echo "tilmo-cli ended with $status, $took_ms ms after SIG$1"
  [ "$took_ms" -lt 3000 ] || fail "took $took_ms ms to stop"
}
expect_status() { [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"; }
expect_last_err_line() {
  [ "$(tail -n 1 "$work/cli.err")" = "$1" ] || fail "the last message is not \"$1\""
}

case "$case_name" in
  sigint-mid-stream)
    start_sim --baud 115200
    start_cli --trace "$work/trace.txt" "$image"
    wait_for "^[1-9][0-9]*/512 pages" "$work/cli.err" 30
    stop_cli INT
    expect_status 130
    grep -qE '^tilmo-cli: stopped by SIGINT: [0-9]+ of 512 pages written; the calculator holds an incomplete system: run the download again$' \
      "$work/cli.err" || fail "no stop report"
    ! grep -q '^Error' "$work/cli.err" || fail "a time-out message after the stop"
    [ ! -s "$work/cli.out" ] || fail "a success line after a stop"
    wait_sim
    grep -q '"ended_by":"closed"' "$work/sim.out" || fail "the session did not end by the close"
    # The trace ends on a whole line that says how the line was closed.
    [ "$(tail -c 1 "$work/trace.txt" | od -An -c | tr -d ' ')" = '\n' ] || fail "a cut trace line"
    grep -qx '# stopped by SIGINT' "$work/trace.txt" || fail "the trace does not note the stop"
    [ "$(tail -n 1 "$work/trace.txt")" = "closed: the connection was closed" ] ||
      fail "the trace does not end with the close"
    ;;
  sigterm-before-stream)
    start_sim --fault silent-monitor
    start_cli "$image"
    wait_for "^tilmo-cli: sending" "$work/cli.err" 10
    sleep 0.3
    stop_cli TERM
    expect_status 143
    expect_last_err_line "tilmo-cli: stopped by SIGTERM before any page was sent: nothing was written to the calculator's flash"
    ! grep -q 'Unable to connect' "$work/cli.err" || fail "the monitor's time-out after the stop"
    wait_sim
    ;;
  closed-output-pipe)
    start_sim
    set +e
    timeout 60 "$bin/tilmo-cli" download --port CV01 "$image" 2>&1 | head -2 >"$work/cli.out"
    statuses=("${PIPESTATUS[@]}")
    set -e
    [ "${statuses[0]}" -eq 0 ] || fail "tilmo-cli ended with ${statuses[0]} after its reader left"
    [ "$(wc -l <"$work/cli.out")" -eq 2 ] || fail "head did not get its two lines"
    wait_sim
    cmp "$image" "$work/flash.bin" || fail "the flash differs from the image"
    grep -q '"reset_seen":true' "$work/sim.out" || fail "no reset seen"
    ;;
  stderr-closed)
    start_sim
    set +e
    timeout 60 "$bin/tilmo-cli" download --port CV01 --trace "$work/trace.txt" "$image" \
      >"$work/cli.out" 2>&-
    status=$?
    set -e
    expect_status 0
    grep -qE '^sent in [0-9]+ seconds$' "$work/cli.out" || fail "no success line"
    # Only trace lines in the trace: no progress, no "sending" line.
    ! grep -vE '^(# |\+ *[0-9]+\.[0-9]{3} ms [<>]( [0-9a-f]{2})+$|open CV01$|closed: )' \
      "$work/trace.txt" || fail "lines in the trace that are no trace lines"
    wait_sim
    cmp "$image" "$work/flash.bin" || fail "the flash differs from the image"
    ;;
  *)
    fail "no such case"
    ;;
esac
echo "PASS ($case_name)"
