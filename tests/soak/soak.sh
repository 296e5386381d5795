#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Downloads in a row into one long-lived virtual calculator that draws a fault for each session
# from a seed. A plain "sent" must come only when the calculator got the whole image and
# reset, and a failure only when it did not, except after a stray reply (it can put the two
# sides out of step once the image went through: counted apart). A "sent" whose last page the
# trace says could not be probed claims no more than that: counted apart too. The
# simulator's descriptors and memory must stay flat across the run.
# Downloads go through the page loader (--classic). With --verify they go through the agent, as
# the client writes by default, and the calculator draws every form of line fault: a "sent" must come exactly when the calculator holds the image with bit 1 set and
# reset, with no exception.
# Usage: soak.sh BIN_DIR [--count N] [--seed N] [--verify]
set -euo pipefail
bin=$1
shift
count=30
seed=$((RANDOM * 32768 + RANDOM))
verify=false
while [ $# -gt 0 ]; do
  case "$1" in
    --count) count=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --verify) verify=true; shift ;;
    *) echo "usage: soak.sh BIN_DIR [--count N] [--seed N] [--verify]" >&2; exit 2 ;;
  esac
done
case_name="soak seed $seed"
source "$(cd "$(dirname "$0")/../e2e" && pwd)/lib.sh"
echo "soak: $count downloads, seed $seed$($verify && echo ", through the agent")"
cli_mode=(--classic)
sim_mode=()
if $verify; then
  cli_mode=(--verify)
  sim_mode=(--every-form)
fi
quiet_runs=yes

# The image as a real one padded to the full size ends: a system of 400 pages, then zero bytes,
# so that a probe after the last page can stand for lost bytes, and a slip just ahead of the
# zero pages (whose shifted copies pass their checks) must still be found.
image=$work/os.bin
{ head -c $((400 * 256)) /dev/urandom; head -c $((112 * 256)) /dev/zero; } >"$image"
image_cksum=$(cksum <"$image" | cut -d' ' -f1)

# A time limit for the simulator that the run cannot reach; the cleanup stops it. In a
# sanitizer build freed memory is held back in a quarantine, which would read as growth.
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0 sim_limit=$((count * 30 + 60)) \
  start_sim pipe --random-faults "$seed" "${sim_mode[@]}" --fresh-flash --per-session
calculator=$(pgrep -P "$sim_pid" -x tilmo-sim) || fail "no simulator process under timeout"
descriptors() { ls "/proc/$calculator/fd" | wc -l; }
resident_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$calculator/status"; }

# A few sessions first, so that what every session allocates once is in the baseline.
warm_up=5
declare -A by_status=() by_fault=()
successes=0
unconfirmed=0
image_but_failed=0
false_successes=0
mismatches=0
second_attempts=0
max_fds=0
max_rss=0
for i in $(seq "$count"); do
  run_cli 60 download --quiet "${cli_mode[@]}" --trace "$work/trace.txt" --port "$port" "$image"
  # The session's own line; it comes once the simulator has let go of the line.
  for _ in $(seq 1500); do
    [ "$(wc -l <"$work/sim.out")" -ge "$i" ] && break
    sleep 0.01
  done
  session=$(sed -n "${i}p" "$work/sim.out")
  [ -n "$session" ] || fail "download $i: no session line within 15 s"
  fault=$(grep -oE '"faults":\[[^]]*\]' <<<"$session" | sed -E 's/"faults":\[("([^"]*)")?\]/\2/')
  fault=${fault:-none}
  cksum=$(grep -oE '"flash_cksum":[0-9]+' <<<"$session" | cut -d: -f2)
  reset=$(grep -q '"reset_seen":true' <<<"$session" && echo true || echo false)
  complete=false
  [ "$cksum" = "$image_cksum" ] && $reset && complete=true
  if $verify; then
    bits=$(grep -oE '"nvm_bits":[0-9]+' <<<"$session" | cut -d: -f2)
    [ $((bits & 2)) -ne 0 ] || complete=false
    grep -q 'second attempt' "$work/cli.out" && second_attempts=$((second_attempts + 1))
  fi
  reported=false
  success_line && [ "$status" -eq 0 ] && reported=true
  kind=${fault%%:*}
  if $verify && [ "$reported" != "$complete" ]; then
    if $reported; then
      verdict="MISMATCH: a false success"
      false_successes=$((false_successes + 1))
    else
      verdict="MISMATCH: the image went in"
    fi
    mismatches=$((mismatches + 1))
  elif $reported && unconfirmed_line; then
    verdict=unconfirmed
    unconfirmed=$((unconfirmed + 1))
  elif [ "$reported" = "$complete" ]; then
    verdict=ok
  elif $reported; then
    verdict="MISMATCH: a false success"
    false_successes=$((false_successes + 1))
    mismatches=$((mismatches + 1))
  elif [ "$kind" = stray-reply ]; then
    verdict="failed with the image in"
    image_but_failed=$((image_but_failed + 1))
  else
    verdict="MISMATCH: the image went in"
    mismatches=$((mismatches + 1))
  fi
  # Exit statuses of the client that are no outcome of a download at all.
  case "$status" in 1 | 2 | 124 | 12[5-9] | 1[3-9][0-9]) verdict=BROKEN; mismatches=$((mismatches + 1)) ;; esac
  if $reported; then successes=$((successes + 1)); fi
  by_status[$status]=$((${by_status[$status]:-0} + 1))
  $reported || by_fault[$kind]=$((${by_fault[$kind]:-0} + 1))
  printf '%4d %-26s exit %-3d %5d ms flash %s reset %-5s %s\n' "$i" "$fault" "$status" "$took_ms" \
    "$([ "$cksum" = "$image_cksum" ] && echo "=image" || echo "!=image")" "$reset" "$verdict"
  [ "$verdict" = ok ] || sed 's/^/     cli: /' "$work/cli.err" "$work/cli.out"

  fds=$(descriptors)
  rss=$(resident_kib)
  if [ "$i" -eq "$warm_up" ]; then
    base_fds=$fds
    base_rss=$rss
  elif [ "$i" -gt "$warm_up" ]; then
    [ "$fds" -gt "$max_fds" ] && max_fds=$fds
    [ "$rss" -gt "$max_rss" ] && max_rss=$rss
  fi
done

echo "soak: seed $seed, $count downloads: $successes successes ($unconfirmed with the last page" \
  "unconfirmed), $((count - successes)) failures ($image_but_failed with the image in, after a" \
  "stray reply), $false_successes false successes, $mismatches mismatches"
$verify && echo "  verified on the second attempt, the first one not verified: $second_attempts"
for status in $(printf '%s\n' "${!by_status[@]}" | sort -n); do
  echo "  exit $status: ${by_status[$status]}"
done
for kind in $(printf '%s\n' "${!by_fault[@]}" | sort); do
  echo "  failed under $kind: ${by_fault[$kind]}"
done
if [ "$count" -gt "$warm_up" ]; then
  echo "simulator after $warm_up downloads: $base_fds descriptors, $base_rss KiB resident;" \
    "most after that: $max_fds descriptors, $max_rss KiB"
  # Descriptors come back exactly (the listening socket, the wake pipe, the standard ones); the
  # resident set may breathe with the allocator, not grow with the sessions.
  [ "$max_fds" -le "$base_fds" ] || fail "the simulator's descriptors grew: $base_fds -> $max_fds"
  [ "$max_rss" -le $((base_rss + 8192)) ] || fail "the simulator's memory grew: $base_rss -> $max_rss KiB"
fi
[ "$mismatches" -eq 0 ] || fail "$mismatches downloads reported otherwise than the calculator ended"
echo "ok: soak seed $seed"
