#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# One row of fault_matrix.txt: tilmo-cli against tilmo-sim, checked for its exit status, its
# messages, its time, and what it left in the virtual flash (and a read's copy). The rows of
# fault_matrix.txt write with the page loader (--classic); with --agent, a row of
# agent_matrix.txt, which goes through the device agent as the client does by default.
# Usage: fault_matrix.sh BIN_DIR ROW [--agent]
set -euo pipefail
bin=$1
case_name=$2
verify=false
[ "${3:-}" = --agent ] && verify=true
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"

table=$here/fault_matrix.txt
$verify && table=$here/agent_matrix.txt
row=$(grep -E "^$case_name +\|" "$table") || fail "no such row"
IFS='|' read -r _ line sim_options client image_kind want_status messages limit flash <<<"$row"
trim() {
  local text=${1#"${1%%[! ]*}"}
  echo "${text%"${text##*[! ]}"}"
}
line=$(trim "$line")
sim_options=$(trim "$sim_options")
client=$(trim "$client")
image_kind=$(trim "$image_kind")
want_status=$(trim "$want_status")
messages=$(trim "$messages")
limit=$(trim "$limit")
flash=$(trim "$flash")

# The old system in the flash, and the image to send.
old=$work/old.bin
head -c 131072 /dev/urandom >"$old"
image=$work/os.bin
case "$image_kind" in
  full) random_image "$image" ;;
  zero-tail) zero_tail_image "$image" ;;
  every-byte) every_byte_image "$image" ;;
  sum-ending) sum_ending_image "$image" ;;
  apart) random_image "$image" && checksums_apart "$image" ;;
  padded) { head -c 102400 /dev/urandom; head -c 28672 /dev/zero; } >"$image" ;;
  short) head -c 700 /dev/urandom >"$image" ;;
  missing) ;;
  *) fail "unknown image $image_kind" ;;
esac

extra=()
[ "$sim_options" = - ] || read -r -a extra <<<"$sim_options"
start_sim "$([ "$line" = pipe ] && echo pipe || echo pty)" --once --flash-in "$old" \
  "${extra[@]}"
case "$line" in
  held)
    # Another program holds the port: this shell opens it and locks it, as a terminal program
    # would; the lock lives as long as the shell keeps the descriptor.
    exec 9<>"$port"
    flock --nonblock 9 || fail "could not lock the port for the test"
    ;;
esac
stop_after=
command=download
copy=$work/copy.bin
case "$client" in
  -) ;;
  read | verify) command=$client ;;
  read@* | verify@*) command=${client%%@*}; stop_after=${client#*@} ;;
  port=*) port=${client#port=} ;;
  untrusted) chmod 755 "$XDG_RUNTIME_DIR/tilmo" ;;
  *:*) stop_after=$client ;;
  *) fail "unknown client setting $client" ;;
esac

# The first table is the page loader's, as the dialog writes; the second the client's default.
mode=(--classic)
$verify && mode=()
# A short image is written only when asked for.
[ "$image_kind" = short ] && mode+=(--partial)
case "$command" in
  download)
    run_cli "$limit" download --quiet "${mode[@]}" --trace "$work/trace.txt" --port "$port" "$image"
    ;;
  # A read and a verify of the old system: neither may change the calculator.
  read) run_cli "$limit" read --quiet --port "$port" "$copy" ;;
  verify) run_cli "$limit" verify --quiet --port "$port" "$old" ;;
esac
expect_status "$want_status"
if [ "$command" = read ]; then
  if [ "$status" -eq 0 ]; then
    cmp -s "$copy" "$old" || fail "the read's copy is not the flash"
  else
    [ ! -e "$copy" ] || fail "a copy after a failed read"
  fi
fi

# The messages, exactly: each expected line once, in order, and no other line.
want_err=()
want_out=()
if [ "$messages" != - ]; then
  while IFS= read -r message; do
    message=$(trim "$message")
    case "$message" in
      out:*) want_out+=("$(trim "${message#out:}")") ;;
      *) want_err+=("$message") ;;
    esac
  done < <(sed 's/ && /\n/g' <<<"$messages")
fi
[ "$status" -eq 0 ] && [ "$command" = download ] &&
  want_out=('~^sent in [0-9]+ seconds$' "${want_out[@]}")
# expect_lines FILE EXPECTED...: the file's lines, in order, one per expectation. "~" starts a
# regular expression, "?" a line that may be missing, anything else is the whole line.
expect_lines() {
  local file=$1
  shift
  local -a lines
  mapfile -t lines <"$file"
  local n=0 want optional text matched
  for want in "$@"; do
    optional=false
    if [ "${want:0:1}" = "?" ]; then optional=true; want=${want:1}; fi
    text=${lines[n]-}
    if [ "${want:0:1}" = "~" ]; then
      grep -qE -- "${want:1}" <<<"$text" && [ $n -lt ${#lines[@]} ] && matched=true || matched=false
    else
      [ "$text" = "$want" ] && [ $n -lt ${#lines[@]} ] && matched=true || matched=false
    fi
    if $matched; then
      n=$((n + 1))
    elif ! $optional; then
      fail "$(basename "$file") line $((n + 1)): \"$text\", expected \"$want\""
    fi
  done
  [ $n -eq ${#lines[@]} ] || fail "$(basename "$file") line $((n + 1)) not expected: \"${lines[n]}\""
}
expect_lines "$work/cli.err" "${want_err[@]}"
expect_lines "$work/cli.out" "${want_out[@]}"

# What the calculator holds: the simulator writes it when its one session ends, or when told to
# stop if the client never connected.
if [ "$flash" = unconnected ]; then
  stop_sim
  # Where another program holds the port, that program's is the one session.
  [ "$(sim_number sessions)" -eq "$([ "$line" = held ] && echo 1 || echo 0)" ] ||
    fail "the client made a connection"
else
  wait_sim
  [ "$(sim_number sessions)" -eq 1 ] || fail "not exactly one session"
fi
programmed=$(sim_number pages_programmed)
reset=false
sim_flag reset_seen && reset=true
# Leading pages of the flash that hold the (zero-padded) image, and whether the rest is old.
padded=$work/padded.bin
if [ -f "$image" ]; then cp "$image" "$padded"; else : >"$padded"; fi
truncate -s 131072 "$padded"
first_difference=$(cmp "$padded" "$work/flash.bin" 2>/dev/null | grep -oE 'byte [0-9]+' | cut -d' ' -f2 || true)
if [ -z "$first_difference" ]; then new_pages=512; else new_pages=$(((first_difference - 1) / 256)); fi
cmp -s -i $((new_pages * 256)) "$old" "$work/flash.bin" && rest_old=true || rest_old=false
echo "flash: $new_pages new pages, the rest old: $rest_old; programmed $programmed; reset $reset"

bit_one=false
[ $(($(sim_number nvm_bits) & 2)) -ne 0 ] && bit_one=true
# The calculator did not start a system of the flash: no reset at all, or (the agent ends every
# session with one) a reset with bit 1 clear, back into its boot monitor.
not_restarted() { ! $reset || { $verify && ! $bit_one; }; }
case "$flash" in
  image)
    expect_flash_is_image
    # The agent's second attempt writes the pages that still differ.
    [ "$programmed" -eq 512 ] || { $verify && [ "$programmed" -ge 512 ]; } ||
      fail "$programmed pages programmed"
    ;;
  verified-short)
    [ "$new_pages" -eq 3 ] && $rest_old || fail "the short image is not in the flash as written"
    ! $bit_one || fail "non-volatile bit 1 set for a short image"
    ;;
  not-started)
    # Every page written, but the calculator was not made to start it: bit 1 clear.
    [ "$new_pages" -eq 512 ] || fail "the flash is the image up to page $new_pages only"
    ! $bit_one || fail "non-volatile bit 1 set"
    ;;
  short)
    [ "$new_pages" -eq 3 ] && $rest_old || fail "the short image is not in the flash as written"
    [ "$programmed" -eq 3 ] && not_restarted || fail "programmed $programmed, reset $reset"
    ;;
  stopped:*)
    want_pages=${flash#stopped:}
    [ "$new_pages" -eq "$want_pages" ] || fail "the flash is the image up to page $new_pages, not $want_pages"
    [ "$programmed" -ge "$want_pages" ] && not_restarted || fail "programmed $programmed, reset $reset"
    [ $(($(sim_number nvm_bits) & 2)) -eq 0 ] || fail "non-volatile bit 1 set"
    ;;
  pages:* | old | unconnected)
    [ "$command" = download ] || [ "$flash" = old ] || fail "a $command must leave the flash old"
    [ $(($(sim_number nvm_bits) & 2)) -eq 0 ] || fail "non-volatile bit 1 set"
    want_pages=${flash#pages:}
    [[ $flash == pages:* ]] || want_pages=0
    [ "$new_pages" -eq "$want_pages" ] && $rest_old || fail "the flash is not $flash"
    [ "$programmed" -eq "$want_pages" ] && not_restarted || fail "programmed $programmed, reset $reset"
    ;;
  shifted:*)
    # A refused send that the loader took (its "Y" garbled on the way): page K twice, the pages
    # after it one place late, bit 1 set and the calculator restarted into that.
    want_from=${flash#shifted:}
    shifted_image=$work/shifted.bin
    { head -c $(((want_from + 1) * 256)) "$padded"; tail -c +$((want_from * 256 + 1)) "$padded" |
        head -c $(((511 - want_from) * 256)); } >"$shifted_image"
    cmp -s "$shifted_image" "$work/flash.bin" || fail "the flash is not the image shifted at page $want_from"
    $reset && $bit_one || fail "reset $reset, bit 1 $bit_one"
    ;;
  partial)
    { ! $verify || ! $bit_one; } || fail "non-volatile bit 1 set"
    $rest_old && [ "$programmed" -eq "$new_pages" ] && not_restarted ||
      fail "the flash is not the image's first $programmed pages and the old rest"
    ;;
  *) fail "unknown flash state $flash" ;;
esac

# The rule of every row: a plain "sent" comes exactly when the calculator got the whole image
# and restarted, or got every page of a short image. A "sent" whose last page the trace says
# could not be probed claims no more than the loader's answers; a failure with the image in the
# flash only where the row says so (a stray reply can put the sides out of step after the image
# went through).
complete=false
if [ "$new_pages" -eq 512 ] && $reset; then complete=true; fi
if [ "$image_kind" = short ] && [ "$new_pages" -eq 3 ] && [ "$programmed" -eq 3 ]; then complete=true; fi
if $verify; then
  # Verified: the image and bit 1 set, or a short image with the bit clear; no exception.
  complete=false
  [ "$new_pages" -eq 512 ] && $reset && $bit_one && complete=true
  [ "$image_kind" = short ] && [ "$new_pages" -eq 3 ] && $rest_old && ! $bit_one && complete=true
  if success_line; then
    $complete || fail "\"sent in\" reported, but the calculator did not get the image and start it"
  fi
fi
if success_line; then
  unconfirmed_line || $complete || fail "\"sent in\" reported, but the calculator did not get the image"
else
  ! $complete || [ "$flash" = image ] || fail "the calculator got the image, but no \"sent in\""
fi
echo "ok: $case_name"
