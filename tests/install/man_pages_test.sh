#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The written man pages as installed (compressed, the client's subcommands as links to its
# page) keep up with the programs: every option that a program's --help shows has its item in
# the page, every subcommand of the client has a page name that shows that subcommand's
# options, the client's page lists every exit status of its table with the same words, and
# groff reads every page without a warning.
# Usage: man_pages_test.sh BIN_DIR MAN_DIR
set -euo pipefail
bin=$1
man_dir=$2
source "$(dirname "$0")/help_options.sh"
failures=0

fail_check() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The page as a reader sees it: plain text, wide lines, no hyphenation breaking an option.
page_text() {
  zcat "$1" | groff -man -Tascii -rLL=2000n -rHY=0 -P-cbou 2>/dev/null
}

# Words alone: quotes of any kind dropped and every run of blanks one space, so that a table
# row reads the same in the page and in the help text.
words() {
  tr -d "\"'\`" | tr -s ' \t\n' '   '
}

# check_page PAGE HELP_COMMAND...: every option of the help text has an item of its own in
# PAGE: a line that starts with it, alone or after its other spellings ("-p, --port NAME").
check_page() {
  local page=$man_dir/$1.1.gz
  shift
  if [ ! -s "$page" ]; then
    fail_check "no man page $page"
    return
  fi
  local text options option
  text=$(page_text "$page")
  options=$("$@" | help_options)
  [ -n "$options" ] || fail_check "'$*' shows no options"
  for option in $options; do
    grep -qE -- "^ +(-[-A-Za-z0-9]+, )*${option}([ ,]|$)" <<<"$text" ||
      fail_check "$(basename "$page") has no item for $option (from '$*')"
  done
  echo "$(basename "$page"): $(wc -w <<<"$options") options checked"
}

check_page tilmo-cli "$bin/tilmo-cli" --help
for subcommand in $("$bin/tilmo-cli" --help | help_subcommands); do
  check_page "tilmo-cli-$subcommand" "$bin/tilmo-cli" "$subcommand" --help
done
[ -x "$bin/tilmo" ] && check_page tilmo "$bin/tilmo" --help
[ -x "$bin/tilmo-sim" ] && check_page tilmo-sim "$bin/tilmo-sim" --help

# The exit statuses: each row of the help text's table ("   5  the connection ...", "130, 143
# stopped ..."), codes and words, in the client's page.
page=$(page_text "$man_dir/tilmo-cli.1.gz" | words)
# A row wrapped on the terminal's width is joined again.
rows=$("$bin/tilmo-cli" --help |
  awk '/^Exit status:/ { table = 1; next }
       table && /^$/ { exit }
       table && /^ *[0-9]+(, [0-9]+)*  / { if (row != "") print row; row = $0; next }
       table { sub(/^ +/, " "); row = row $0 }
       END { if (row != "") print row }')
[ -n "$rows" ] || fail_check "tilmo-cli --help shows no exit statuses"
while IFS= read -r row; do
  row=$(sed -E 's/^ *([0-9]+(, [0-9]+)*) +/\1 /' <<<"$row" | words)
  row=${row% }
  grep -qF -- "$row" <<<"$page" || fail_check "tilmo-cli.1 lacks the exit status '$row'"
done <<<"$rows"
echo "tilmo-cli.1.gz: $(wc -l <<<"$rows") exit statuses checked"

# groff's own warnings (a misspelt macro, a line it cannot break, ...), as man shows them.
for page in "$man_dir"/*.1.gz; do
  warnings=$(zcat "$page" | groff -man -ww -z -Tutf8 -rLL=78n 2>&1) ||
    fail_check "groff failed on $(basename "$page")"
  [ -z "$warnings" ] || fail_check "groff warns on $(basename "$page"): $warnings"
done

[ "$failures" -eq 0 ] || exit 1
echo "ok: the man pages describe every option and exit status that --help shows"
