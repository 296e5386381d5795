#!/usr/bin/env bash
# Every option that a program's --help shows is in its man page, and every subcommand of the
# client has a page of its own that shows that subcommand's options.
# Usage: man_pages_test.sh BIN_DIR MAN_DIR
set -euo pipefail
bin=$1
man_dir=$2
source "$(dirname "$0")/help_options.sh"
failures=0

# The page as a reader sees it: plain text, wide lines, no hyphenation breaking an option.
page_text() {
  groff -man -Tascii -rLL=2000n -rHY=0 -P-cbou "$1" 2>/dev/null
}

# check_page PAGE HELP_COMMAND...: every option of the help text appears in PAGE.
check_page() {
  local page=$man_dir/$1.1
  shift
  if [ ! -s "$page" ]; then
    echo "FAIL: no man page $page" >&2
    failures=$((failures + 1))
    return
  fi
  local text options option
  text=$(page_text "$page")
  options=$("$@" | help_options)
  [ -n "$options" ] || { echo "FAIL: '$*' shows no options" >&2; failures=$((failures + 1)); }
  for option in $options; do
    if ! grep -qE -- "(^|[^-A-Za-z0-9])${option}([^-A-Za-z0-9]|$)" <<<"$text"; then
      echo "FAIL: $(basename "$page") does not show $option (from '$*')" >&2
      failures=$((failures + 1))
    fi
  done
  echo "$(basename "$page"): $(wc -w <<<"$options") options checked"
}

check_page tilmo-cli "$bin/tilmo-cli" --help
for subcommand in $("$bin/tilmo-cli" --help | help_subcommands); do
  check_page "tilmo-cli-$subcommand" "$bin/tilmo-cli" "$subcommand" --help
done
[ -x "$bin/tilmo" ] && check_page tilmo "$bin/tilmo" --help
[ -x "$bin/tilmo-sim" ] && check_page tilmo-sim "$bin/tilmo-sim" --help
[ "$failures" -eq 0 ] || exit 1
