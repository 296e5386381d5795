#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The bash completion of tilmo-cli, driven as bash drives it on a Tab: it offers every
# subcommand and every option that the help texts show, the connections that `tilmo-cli list`
# shows after --port, and file names for the image and the trace.
# Usage: completion_test.sh BIN_DIR COMPLETION_FILE
set -euo pipefail
bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/help_options.sh"
source "$2"
export PATH=$bin:$PATH
failures=0

case_name=completion
source "$here/../e2e/lib.sh"

# complete_line WORD...: what a Tab after these words offers (the last word is the one being
# completed), one a line.
complete_line() {
  COMP_WORDS=(tilmo-cli "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _tilmo_cli
  printf '%s\n' "${COMPREPLY[@]}"
}

# expect_offered WANTED... -- WORD...: each WANTED is among what completing WORD... offers.
expect_offered() {
  local wanted=()
  while [ "$1" != "--" ]; do
    wanted+=("$1")
    shift
  done
  shift
  local offered item
  offered=$(complete_line "$@")
  for item in "${wanted[@]}"; do
    if ! grep -qxF -- "$item" <<<"$offered"; then
      echo "FAIL: 'tilmo-cli $*<Tab>' does not offer $item (offers: $(echo $offered))" >&2
      failures=$((failures + 1))
    fi
  done
}

# Every subcommand and option of the help texts.
top_level=$(tilmo-cli --help)
subcommands=$(help_subcommands <<<"$top_level")
[ -n "$subcommands" ] || { echo "FAIL: tilmo-cli --help lists no subcommands" >&2; exit 1; }
expect_offered $subcommands $(help_options <<<"$top_level") -- ""
for subcommand in $subcommands; do
  expect_offered $(tilmo-cli "$subcommand" --help | help_options) -- "$subcommand" -
done

# Files for the image and for the trace.
mkdir "$work/images"
touch "$work/images/os.bin" "$work/images/trace.txt"
expect_offered "$work/images/os.bin" -- download "$work/images/o"
expect_offered "$work/images/os.bin" -- download --quiet "$work/images/o"
expect_offered "$work/images/trace.txt" -- download --trace "$work/images/t"

# The connections that `tilmo-cli list` shows: the virtual calculator's emulator pipe, in the
# private emulator directory that lib.sh makes.
if [ -x "$bin/tilmo-sim" ]; then
  start_sim pipe
  expect_offered CV01 -- download --port ""
  expect_offered CV01 -- download -p CV
  expect_offered CV01 -- download --port = ""
  expect_offered CV01 -- download --quiet --port CV01 --port ""
fi

[ "$failures" -eq 0 ] || exit 1
echo "ok: the completion offers every subcommand, option, connection and file checked"
