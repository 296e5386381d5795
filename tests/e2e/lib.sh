# SPDX-License-Identifier: GPL-2.0-or-later
# Shared by the end-to-end scripts: a work directory of its own, the virtual calculator as a
# process, the client as a user runs it. Source it after setting case_name. Every wait is
# bounded; nothing outlives the script.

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

fail() {
  echo "FAIL ($case_name): $*" >&2
  for f in cli.out cli.err sim.out sim.err trace.txt; do
    [ -f "$work/$f" ] && { echo "--- $f" >&2; head -c 4000 "$work/$f" >&2; echo >&2; }
  done
  exit 1
}

# start_sim TRANSPORT ARGS...: TRANSPORT is "pipe" (CV01) or "pty" ($work/port); sets port,
# sim_pid (of the `timeout` around it, which passes signals on). The flash lands in
# $work/flash.bin, the summary in $work/sim.out. It lives at most $sim_limit seconds (600).
start_sim() {
  local transport=$1
  shift
  local where ready
  if [ "$transport" = pipe ]; then
    where=(--pipe CV01)
    port=CV01
    ready=$XDG_RUNTIME_DIR/tilmo/CV01
  else
    where=(--pty "$work/port")
    port=$work/port
    ready=$work/port
  fi
  timeout "${sim_limit:-600}" "$bin/tilmo-sim" "${where[@]}" --flash-out "$work/flash.bin" \
    --summary "$work/sim.out" "$@" >/dev/null 2>"$work/sim.err" &
  sim_pid=$!
  pids+=("$sim_pid")
  for _ in $(seq 500); do
    [ -e "$ready" ] && return 0
    kill -0 "$sim_pid" 2>/dev/null || fail "tilmo-sim did not start"
    sleep 0.02
  done
  fail "tilmo-sim offered no $transport within 10 s"
}

# run_cli LIMIT_SECONDS ARGS...: runs the client with standard input closed (the port must not
# take descriptor 0 for good), records status and took_ms. With stop_after=SIGNAL:SECONDS set,
# the client gets that signal once that many seconds have passed.
run_cli() {
  local limit=$1
  shift
  local start_ms=$(($(date +%s%N) / 1000000))
  set +e
  # A session of its own: a signal meant for whatever runs this script (its process group)
  # must not reach the client as if a user had stopped it. --foreground: a signal for the
  # client reaches it once; without it, timeout passes it to the client and then to its whole
  # process group, and the client gets it twice.
  setsid --wait timeout --foreground 60 "$bin/tilmo-cli" "$@" >"$work/cli.out" 2>"$work/cli.err" 0<&- &
  local cli_pid=$!
  if [ -n "${stop_after:-}" ]; then
    sleep "${stop_after#*:}"
    kill -s "${stop_after%%:*}" "$cli_pid" 2>/dev/null
  fi
  wait "$cli_pid"
  status=$?
  set -e
  took_ms=$(($(date +%s%N) / 1000000 - start_ms))
  [ "$status" -ne 124 ] || fail "tilmo-cli did not end within 60 s"
  [ "$took_ms" -le $((limit * 1000)) ] || fail "tilmo-cli took $took_ms ms, more than $limit s"
  [ -n "${quiet_runs:-}" ] || echo "tilmo-cli ended with $status after $took_ms ms"
}

expect_status() { [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"; }
expect_message() { grep -qxF -- "$1" "$work/cli.err" || fail "no message line \"$1\""; }
success_line() { grep -qE '^sent in [0-9]+ seconds$' "$work/cli.out"; }
# A classic "sent" whose last page could not be probed for lost bytes: the human lines say
# nothing of it (over a serial line it follows nearly every full image); the trace, which the
# callers ask for, does.
unconfirmed_line() { grep -qE 'no (second )?probe' "$work/trace.txt" 2>/dev/null; }

# The simulator ends its one session when the client closes; its flash lands in flash.bin.
wait_sim() {
  for _ in $(seq 500); do kill -0 "$sim_pid" 2>/dev/null || break; sleep 0.02; done
  kill -0 "$sim_pid" 2>/dev/null && fail "tilmo-sim did not end within 10 s"
  wait "$sim_pid" || fail "tilmo-sim failed"
}
# Stops a simulator that serves on (no --once) and waits for its summary.
stop_sim() {
  kill -TERM "$sim_pid" 2>/dev/null || true
  wait_sim
}
# A number from the simulator's last summary line: sim_number pages_programmed
sim_number() { tail -n 1 "$work/sim.out" | grep -o "\"$1\":[0-9]*" | cut -d: -f2; }
sim_flag() { tail -n 1 "$work/sim.out" | grep -q "\"$1\":true"; }

# Images, 128 KiB each. random_image FILE; zero_tail_image FILE (its last page zero bytes, as
# an image padded to the full size ends); every_byte_image FILE (its last page holds every byte
# value once, so that no byte is left to probe it with).
random_image() { head -c 131072 /dev/urandom >"$1"; }
zero_tail_image() { { head -c 130816 /dev/urandom; head -c 256 /dev/zero; } >"$1"; }
every_byte_image() {
  { head -c 130816 /dev/urandom; seq 0 255 | awk '{ printf "%02x", $1 }' | xxd -r -p; } >"$1"
}
# sum_ending_image FILE: full, each page's first 255 bytes XOR to zero, so that the page's last
# byte (random) equals its checksum: a loader two bytes ahead then holds two equal bytes.
sum_ending_image() {
  head -c 65536 /dev/urandom | od -An -v -tx1 | tr -s ' \n' '\n\n' | grep . |
    awk '{ n++; if (n % 128) printf "%s%s", $1, $1; else printf "00%s", $1 }' | xxd -r -p >"$1"
}
# checksums_apart FILE: sets the first byte of each page so that page k's checksum (the XOR of
# its bytes) is k % 254 + 1: never 0x00 or 0xff, and never a neighbour's. A page taken one
# byte late after a stray byte then fails its checksum on its first copy, every time: the host
# sees a slip by that run of refusals.
checksums_apart() {
  od -An -v -tu1 "$1" | awk '
    function xor(a, b,   r, bit) {
      r = 0; bit = 1
      while (a > 0 || b > 0) { if (a % 2 != b % 2) r += bit; a = int(a / 2); b = int(b / 2); bit *= 2 }
      return r
    }
    { for (i = 1; i <= NF; i++) bytes[n++] = $i }
    END {
      for (k = 0; k * 256 < n; k++) {
        x = 0
        for (i = 1; i < 256; i++) x = xor(x, bytes[k * 256 + i])
        bytes[k * 256] = xor(x, k % 254 + 1)
      }
      for (i = 0; i < n; i++) printf "%02x", bytes[i]
    }' | xxd -r -p >"$1.apart"
  mv "$1.apart" "$1"
}

expect_flash_is_image() {
  cmp -s "$image" "$work/flash.bin" || fail "the flash differs from the image"
  sim_flag reset_seen || fail "no reset seen"
  [ $(($(sim_number nvm_bits) & 2)) -ne 0 ] || fail "non-volatile bit 1 not set"
}
