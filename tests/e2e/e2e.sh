#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# One end-to-end case that only a real process shows: tilmo-cli against tilmo-sim, as a user
# runs them. The ways a download ends are the rows of fault_matrix.txt.
# Usage: e2e.sh BIN_DIR CASE. Every wait is bounded; the case fails on the first surprise.
set -euo pipefail
bin=$1
case_name=$2
source "$(cd "$(dirname "$0")" && pwd)/lib.sh"

image=$work/os.bin
head -c 131072 /dev/urandom >"$image"

case "$case_name" in
  pipe-found-without-port)
    start_sim pipe --once
    "$bin/tilmo-cli" list >"$work/list.txt"
    grep -qx CV01 "$work/list.txt" || fail "CV01 not listed"
    # Built-in serial ports beside it do not count; another USB adapter or pipe would.
    run_cli 30 download "$image"
    if [ "$status" -eq 11 ]; then
      grep -qx '  CV01' "$work/cli.err" || fail "the refusal does not list CV01"
      ! success_line || fail "a success line after a failure"
      run_cli 30 download --port CV01 "$image"
    else
      head -1 "$work/cli.err" | grep -qE "through CV01 \(the only (connection|USB serial adapter or emulator pipe) listed\)$" ||
        fail "the first line does not name the port chosen: $(head -1 "$work/cli.err")"
    fi
    expect_status 0
    success_line || fail "no success line"
    grep -q '/512 pages' "$work/cli.err" || fail "no progress lines"
    wait_sim
    expect_flash_is_image
    ;;
  trace)
    start_sim pipe --once
    run_cli 30 download --quiet --trace "$work/trace.txt" --port "$port" "$image"
    expect_status 0
    grep -qE '^\+ *[0-9]+\.[0-9]{3} ms > 80 80 23$' "$work/trace.txt" || fail "no sync bytes traced"
    grep -qE '^\+ *[0-9]+\.[0-9]{3} ms < 43$' "$work/trace.txt" || fail "no \"C\" traced"
    wait_sim
    expect_flash_is_image
    ;;
  terminal-progress)
    # On a terminal the progress is one bar, redrawn in place, and ends on a line of its own.
    start_sim pipe --once
    # A narrow terminal: its own width counts, not COLUMNS.
    script -qec "stty cols 60; COLUMNS=200 '$bin/tilmo-cli' download --port '$port' '$image'" /dev/null \
      >"$work/terminal.txt" 2>&1 </dev/null &
    pid=$!
    pids+=("$pid")
    for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && fail "the client on a terminal did not end within 30 s"
    wait "$pid" || fail "the client on a terminal failed"
    grep -q $'\r\\[#*\\.*\\] 511/512 pages' "$work/terminal.txt" || fail "no bar redrawn in place"
    [ "$(grep -c $'\r' "$work/terminal.txt")" -ge 2 ] || fail "the bar was not redrawn"
    grep -qE '^sent in [0-9]+ seconds' "$work/terminal.txt" || fail "no success line"
    # The stages before the first page in the bar's place, and no piece of the bar that would
    # wrap on 60 columns.
    grep -q $'\rwaking the boot monitor' "$work/terminal.txt" || fail "no stage shown"
    grep -q $'\ruploading the page loader' "$work/terminal.txt" || fail "no upload stage shown"
    widest=$(tr '\r' '\n' <"$work/terminal.txt" | sed $'s/\x1b\\[K//g' | grep -v -e '^tilmo-cli: ' -e '^verified: ' |
      awk '{ if (length($0) > w) w = length($0) } END { print w + 0 }')
    [ "$widest" -lt 60 ] || fail "a line of $widest columns on a terminal of 60"
    wait_sim
    expect_flash_is_image
    ;;
  shared-port)
    # Another program that has the port open without a lock is named before anything is sent,
    # on the error stream and in the trace; one that reads nothing takes nothing.
    start_sim pty --once
    (exec 3<>"$port" && exec sleep 60) &
    pids+=("$!")
    for _ in $(seq 100); do [ -e "/proc/${pids[-1]}/fd/3" ] && break; sleep 0.05; done
    run_cli 30 download --trace "$work/trace.txt" --port "$port" "$image"
    expect_status 0
    warning="warning: $port is open in sleep (pid ${pids[-1]}) as well, which may take the calculator's replies; close it there if this fails"
    expect_message "tilmo-cli: $warning"
    grep -qxF -- "# $warning" "$work/trace.txt" || fail "the warning is not in the trace"
    # The calculator's terminal ends its session once nobody has it open.
    kill "${pids[-1]}"
    wait "${pids[-1]}" 2>/dev/null || true
    wait_sim
    expect_flash_is_image
    ;;
  *)
    fail "no such case"
    ;;
esac
echo "ok: $case_name"
