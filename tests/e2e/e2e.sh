#!/usr/bin/env bash
# One end-to-end case: tilmo-cli against tilmo-sim, as a user runs them.
# Usage: e2e.sh BIN_DIR CASE. Every wait is bounded; the case fails on the first surprise.
set -euo pipefail
bin=$1
case_name=$2

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  # A simulator that was told to stop still writes its flash and summary on the way out: let it
  # finish (bounded) before the work directory goes.
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  done
  rm -rf "$work" || true
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
image=$work/os.bin
head -c 131072 /dev/urandom >"$image"

fail() {
  echo "FAIL ($case_name): $*" >&2
  for f in cli.out cli.err sim.out sim.err; do
    [ -f "$work/$f" ] && { echo "--- $f" >&2; head -c 4000 "$work/$f" >&2; echo >&2; }
  done
  exit 1
}

# start_sim TRANSPORT ARGS...: TRANSPORT is "pipe" (CV01) or "pty" ($work/port).
start_sim() {
  local transport=$1
  shift
  local where
  if [ "$transport" = pipe ]; then
    where=(--pipe CV01)
    port=CV01
    ready=$XDG_RUNTIME_DIR/tilmo/CV01
  else
    where=(--pty "$work/port")
    port=$work/port
    ready=$work/port
  fi
  timeout 120 "$bin/tilmo-sim" "${where[@]}" --flash-out "$work/flash.bin" "$@" \
    >"$work/sim.out" 2>"$work/sim.err" &
  sim_pid=$!
  pids+=("$sim_pid")
  for _ in $(seq 100); do
    [ -e "$ready" ] && return 0
    kill -0 "$sim_pid" 2>/dev/null || fail "tilmo-sim did not start"
    sleep 0.1
  done
  fail "tilmo-sim offered no $transport within 10 s"
}

# run_cli LIMIT_SECONDS ARGS...: runs the client, records its status and duration.
run_cli() {
  local limit=$1
  shift
  local start_ms=$(( $(date +%s%N) / 1000000 ))
  set +e
  timeout 60 "$bin/tilmo-cli" "$@" >"$work/cli.out" 2>"$work/cli.err"
  status=$?
  set -e
  local took_ms=$(( $(date +%s%N) / 1000000 - start_ms ))
  [ "$status" -ne 124 ] || fail "tilmo-cli did not end within 60 s"
  [ "$took_ms" -le $(( limit * 1000 )) ] || fail "tilmo-cli took $took_ms ms, more than $limit s"
  echo "tilmo-cli ended with $status after $took_ms ms"
}

expect_status() { [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"; }
expect_message() { grep -qxF -- "$1" "$work/cli.err" || fail "no message line \"$1\""; }
expect_success_line() { grep -qE '^sent in [0-9]+ seconds$' "$work/cli.out" || fail "no success line"; }
expect_no_success_line() {
  ! grep -q 'sent in' "$work/cli.out" || fail "a success line after a failure"
}
# The simulator ends its one session when the client closes; its flash lands in flash.bin.
wait_sim() {
  for _ in $(seq 100); do kill -0 "$sim_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$sim_pid" 2>/dev/null && fail "tilmo-sim did not end within 10 s"
  wait "$sim_pid" || fail "tilmo-sim failed"
}
expect_flash_is_image() {
  wait_sim
  cmp "$image" "$work/flash.bin" || fail "the flash differs from the image"
  grep -q '"reset_seen":true' "$work/sim.out" || fail "no reset seen"
  local nvm
  nvm=$(grep -o '"nvm_bits":[0-9]*' "$work/sim.out" | cut -d: -f2)
  [ $(( nvm & 2 )) -ne 0 ] || fail "non-volatile bit 1 not set"
}

case "$case_name" in
  pipe-full-image)
    start_sim pipe --once
    run_cli 30 download --quiet --port "$port" "$image" 0<&-
    expect_status 0
    expect_success_line
    expect_flash_is_image
    ;;
  pty-full-image)
    start_sim pty --once
    # With standard input closed the port gets descriptor 0, which a channel must not keep.
    run_cli 30 download --quiet --port "$port" "$image" 0<&-
    expect_status 0
    expect_success_line
    expect_flash_is_image
    ;;
  pipe-found-without-port)
    start_sim pipe --once
    "$bin/tilmo-cli" list >"$work/list.txt"
    grep -qx CV01 "$work/list.txt" || fail "CV01 not listed"
    if [ "$(wc -l <"$work/list.txt")" -eq 1 ]; then
      run_cli 30 download "$image"
    else
      # This machine has serial ports of its own: the client must refuse and show the list.
      run_cli 10 download "$image"
      expect_status 11
      grep -qx '  CV01' "$work/cli.err" || fail "the refusal does not list CV01"
      expect_no_success_line
      run_cli 30 download --port CV01 "$image"
    fi
    expect_status 0
    expect_success_line
    grep -q '/512 pages' "$work/cli.err" || fail "no progress lines"
    expect_flash_is_image
    ;;
  checksum-error-then-success)
    start_sim pipe --once --fault bad-checksum:7:1
    run_cli 30 download --quiet --port "$port" "$image"
    expect_status 0
    expect_success_line
    expect_flash_is_image
    grep -q '"pages_refused":1' "$work/sim.out" || fail "the bad page was not refused"
    ;;
  trace)
    start_sim pipe --once
    run_cli 30 download --quiet --trace "$work/trace.txt" --port "$port" "$image"
    expect_status 0
    grep -qE '^\+ *[0-9]+\.[0-9]{3} ms > 80 80 23$' "$work/trace.txt" || fail "no sync bytes traced"
    grep -qE '^\+ *[0-9]+\.[0-9]{3} ms < 43$' "$work/trace.txt" || fail "no \"C\" traced"
    expect_flash_is_image
    ;;
  no-monitor-answer)
    start_sim pipe --once --fault silent-monitor
    run_cli 15 download --quiet --port "$port" "$image"
    expect_status 6
    expect_message "Error: Unable to connect"
    expect_no_success_line
    ;;
  no-c)
    start_sim pipe --once --fault no-c
    run_cli 20 download --quiet --port "$port" "$image"
    expect_status 8
    expect_message "Error: Unable to init XModem"
    expect_no_success_line
    ;;
  loader-silent-after-go)
    start_sim pipe --once --fault silent-after-go
    run_cli 15 download --quiet --port "$port" "$image"
    expect_status 9
    expect_message "Error: Unable to init XModem"
    expect_no_success_line
    ;;
  nak-storm)
    start_sim pipe --once --fault nak-block:2:1000
    run_cli 20 download --quiet --port "$port" "$image"
    expect_status 8
    expect_message "Error: too many retries waiting for ACK"
    expect_no_success_line
    ;;
  page-nak-storm)
    start_sim pipe --once --fault bad-checksum:5:1000
    run_cli 20 download --quiet --port "$port" "$image"
    expect_status 9
    expect_message "Error: too many retries waiting for ACK"
    expect_no_success_line
    ;;
  hang-up-mid-stream)
    start_sim pipe --once --fault hangup-after-page:100
    run_cli 15 download --quiet --port "$port" "$image"
    expect_status 9
    expect_message "Error: timeout waiting for ACK"
    expect_no_success_line
    ;;
  pty-hang-up-mid-stream)
    start_sim pty --once --fault hangup-after-page:100
    run_cli 15 download --quiet --port "$port" "$image"
    expect_status 9
    expect_message "Error: timeout waiting for ACK"
    expect_no_success_line
    ;;
  port-held)
    start_sim pty
    # Another program holds the port: this shell opens it and locks it, as a terminal program
    # would; the lock lives as long as the shell keeps the descriptor.
    exec 9<>"$port"
    flock --nonblock 9 || fail "could not lock the port for the test"
    run_cli 10 download --quiet --port "$port" "$image"
    expect_status 5
    expect_message "error: Error, cound not connect to calculator"
    expect_no_success_line
    ;;
  pipe-missing)
    run_cli 10 download --quiet --port CV42 "$image"
    expect_status 5
    expect_message "error: Error, cound not connect to calculator"
    expect_no_success_line
    ;;
  *)
    fail "no such case"
    ;;
esac
echo "ok: $case_name"
