// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

namespace tilmo::cli {

// The arguments as the parser is to see them (without the program's name): a --port given
// before the subcommand moved behind it, as other flashing tools take it there; -V and a lone
// `version` as --version.
std::vector<std::string> NormalisedArguments(std::vector<std::string> args,
                                             const std::vector<std::string>& subcommands);

// A mistake that the parser would answer with its own words, said in the client's: an unknown
// subcommand with the one that was probably meant, a baud rate the line cannot take. Empty when
// the arguments look right.
std::string ArgumentAdvice(const std::vector<std::string>& args,
                           const std::vector<std::string>& subcommands);

// The subcommand named in `args`, or empty.
std::string ChosenSubcommand(const std::vector<std::string>& args,
                             const std::vector<std::string>& subcommands);

// The parser's complaint `what` as the client's line, with where to read more.
std::string ParseErrorText(std::string what, const std::string& subcommand);

}  // namespace tilmo::cli
