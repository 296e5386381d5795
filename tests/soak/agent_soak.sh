#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The client's everyday commands in a row, through the device agent, into one long-lived virtual
# calculator that draws a line fault for each session from a seed: downloads of two images that
# differ in a few pages, reads and verifies, mixed. One rule, no exception:
#   download  "sent" exactly when the flash holds that image with bit 1 set and the chip reset;
#   read      exit 0 only with a copy that is the flash byte for byte, no file on a failure;
#   verify    exit 0 only when the flash holds the image, "differ" only when it does not;
#   read and verify program no page and leave bit 1 as the session before left it.
# Usage: agent_soak.sh BIN_DIR [--count N] [--seed N]
set -euo pipefail
bin=$1
shift
count=30
seed=$((RANDOM * 32768 + RANDOM))
while [ $# -gt 0 ]; do
  case "$1" in
    --count) count=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    *) echo "usage: agent_soak.sh BIN_DIR [--count N] [--seed N]" >&2; exit 2 ;;
  esac
done
case_name="agent soak seed $seed"
source "$(cd "$(dirname "$0")/../e2e" && pwd)/lib.sh"
echo "agent soak: $count commands, seed $seed"
quiet_runs=yes

# Image A as a real one padded to the full size ends; B the same but for 24 pages here and there.
image_a=$work/a.bin
image_b=$work/b.bin
{ head -c $((400 * 256)) /dev/urandom; head -c $((112 * 256)) /dev/zero; } >"$image_a"
cp "$image_a" "$image_b"
for page in 0 1 2 50 51 100 150 200 250 300 350 398 399 400 401 402 450 480 500 505 508 509 510 511; do
  head -c 256 /dev/urandom | dd of="$image_b" bs=256 seek="$page" conv=notrunc status=none
done
cksum_of() { cksum <"$1" | cut -d' ' -f1; }
cksum_a=$(cksum_of "$image_a")
cksum_b=$(cksum_of "$image_b")
copy=$work/copy.bin

sim_limit=$((count * 30 + 60)) start_sim pipe --random-faults "$seed" --every-form --relay-forms --byte-forms \
  --per-session

field() { grep -oE "\"$1\":[0-9]+" <<<"$session" | cut -d: -f2; }
declare -A by_command=() failed_by=()
mismatches=0
successes=0
bits_before=0
for i in $(seq "$count"); do
  # download A, verify A, read, download B, verify A, again from the start
  case $((i % 5)) in
    1) command=download; image=$image_a; want=$cksum_a ;;
    2) command=verify; image=$image_a; want=$cksum_a ;;
    3) command=read ;;
    4) command=download; image=$image_b; want=$cksum_b ;;
    0) command=verify; image=$image_a; want=$cksum_a ;;
  esac
  rm -f "$copy"
  if [ "$command" = read ]; then
    run_cli 60 read --quiet --port "$port" "$copy"
  else
    run_cli 60 "$command" --quiet --port "$port" "$image"
  fi
  for _ in $(seq 1500); do
    [ "$(wc -l <"$work/sim.out")" -ge "$i" ] && break
    sleep 0.01
  done
  session=$(sed -n "${i}p" "$work/sim.out")
  [ -n "$session" ] || fail "command $i: no session line within 15 s"
  fault=$(grep -oE '"faults":\[[^]]*\]' <<<"$session" | sed -E 's/"faults":\[//; s/\]$//; s/"//g')
  fault=${fault:-none}
  flash=$(field flash_cksum)
  bits=$(field nvm_bits)
  programmed=$(field pages_programmed)
  reset=$(grep -q '"reset_seen":true' <<<"$session" && echo true || echo false)
  verdict=ok
  case "$command" in
    download)
      holds=false
      [ "$flash" = "$want" ] && [ $((bits & 2)) -ne 0 ] && $reset && holds=true
      reported=false
      success_line && [ "$status" -eq 0 ] && reported=true
      if $reported && ! $holds; then verdict="MISMATCH: a false success"; fi
      if ! $reported && [ $((bits & 2)) -ne 0 ] && [ "$flash" != "$want" ]; then
        # A failure may leave the old system starting, never a mix.
        [ "$bits_before" -ne 0 ] && [ "$programmed" -eq 0 ] || verdict="MISMATCH: bit 1 over a mix"
      fi
      $reported && successes=$((successes + 1))
      ;;
    read)
      if [ "$status" -eq 0 ]; then
        successes=$((successes + 1))
        [ "$(cksum_of "$copy")" = "$flash" ] || verdict="MISMATCH: the copy is not the flash"
      elif [ -e "$copy" ]; then
        verdict="MISMATCH: a copy after a failure"
      fi
      ;;
    verify)
      if [ "$status" -eq 0 ]; then
        successes=$((successes + 1))
        [ "$flash" = "$want" ] || verdict="MISMATCH: holds reported, the flash differs"
      elif [ "$status" -eq 15 ]; then
        [ "$flash" != "$want" ] || verdict="MISMATCH: differs reported, the flash holds it"
      fi
      ;;
  esac
  if [ "$command" != download ]; then
    [ "$programmed" -eq 0 ] || verdict="MISMATCH: $programmed pages programmed by $command"
    [ "$bits" -eq "$bits_before" ] || verdict="MISMATCH: $command changed the bits $bits_before -> $bits"
  fi
  case "$status" in 1 | 2 | 124 | 12[5-9] | 1[3-4][0-9]) verdict="BROKEN: exit $status" ;; esac
  [ "$verdict" = ok ] || mismatches=$((mismatches + 1))
  by_command[$command]=$((${by_command[$command]:-0} + 1))
  [ "$status" -eq 0 ] || [ "$status" -eq 15 ] || failed_by[${fault%%:*}]=$((${failed_by[${fault%%:*}]:-0} + 1))
  printf '%4d %-8s %-30s exit %-3d %5d ms bits %s programmed %3d %s\n' "$i" "$command" "$fault" \
    "$status" "$took_ms" "$bits" "$programmed" "$verdict"
  [ "$verdict" = ok ] || sed 's/^/     cli: /' "$work/cli.err" "$work/cli.out"
  bits_before=$bits
done
echo "agent soak: seed $seed, $count commands (download ${by_command[download]:-0}," \
  "read ${by_command[read]:-0}, verify ${by_command[verify]:-0}): $successes successes," \
  "$mismatches mismatches"
for kind in $(printf '%s\n' "${!failed_by[@]}" | sort); do
  echo "  failed under $kind: ${failed_by[$kind]}"
done
[ "$mismatches" -eq 0 ] || fail "$mismatches commands reported otherwise than the calculator ended"
echo "ok: agent soak seed $seed"
