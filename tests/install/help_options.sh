# SPDX-License-Identifier: GPL-2.0-or-later
# What the programs' help texts offer, read the way a user reads them: sourced by the tests
# that keep the man pages and the completion in step with --help.

# help_options: the option names of the help text on standard input, one a line. An option
# line starts with a short indent and a dash ("  -p,--port TEXT ..."); the wrapped lines of a
# description are indented further.
help_options() {
  grep -E '^ {1,4}-' | awk '{ print $1 }' | tr ',' '\n' | grep -E '^-'
}

# help_subcommands: the names listed under "Subcommands:" in the help text on standard input.
help_subcommands() {
  awk '/^[^ ].*:$/ { in_list = ($0 == "Subcommands:"); next } in_list && /^  [a-z]/ { print $1 }'
}
