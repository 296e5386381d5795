// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/argument_advice.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string_view>

namespace tilmo::cli {

namespace {

// Reshapes the command line before the parser sees it and puts complaints about it into the
// client's words. NormalisedArguments moves a leading port option behind the subcommand and
// rewrites the version and help words; ArgumentAdvice then looks for mistakes worth a sentence of
// their own, and ParseErrorText rewords what the parser itself reports. The first two and
// ChosenSubcommand find the subcommand through FirstWord, so they agree on which argument it is.
// Nothing is kept between calls: the known subcommands are passed in each time.
bool IsPortOption(std::string_view arg) {
  return arg == "--port" || arg == "-p";
}

// "--port=CV01" or "-pCV01": the name in the same argument.
bool IsPortWithName(std::string_view arg) {
  return arg.rfind("--port=", 0) == 0 || (arg.size() > 2 && arg.rfind("-p", 0) == 0);
}

// The index of the first argument that is not an option before the subcommand (nor a port's
// name), or args.size().
std::size_t FirstWord(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (IsPortOption(args[i])) {
      // Steps over the port's name, which would otherwise pass for the subcommand: in "--port COM3
      // download" the result is 2. A --port at the very end runs past the last argument and gives
      // args.size().
      ++i;
      continue;
    }
    if (args[i].empty() || args[i][0] != '-') return i;
  }
  return args.size();
}

// The words other tools and habits use for each subcommand.
struct Synonym {
  std::string_view word;
  std::string_view subcommand;
};
// The words must be in lower case, since the typed word is lowered before it is compared with
// them.
constexpr std::array kSynonyms = {
    Synonym{"flash", "download"},   Synonym{"write", "download"},   Synonym{"burn", "download"},
    Synonym{"upload", "download"},  Synonym{"program", "download"}, Synonym{"send", "download"},
    Synonym{"install", "download"}, Synonym{"dump", "read"},        Synonym{"backup", "read"},
    Synonym{"save", "read"},        Synonym{"readback", "read"},    Synonym{"check", "verify"},
    Synonym{"compare", "verify"},   Synonym{"ports", "list"},       Synonym{"ls", "list"},
    Synonym{"devices", "list"},     Synonym{"scan", "list"},
};

// Counts the insertions, deletions and replacements that turn `a` into `b`, keeping a single row
// of the table: after pass i, row[j] is the distance between the first i characters of `a` and the
// first j of `b`. Swapped letters count as two, so "raed" is 2 away from "read".
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // The old row[j] is the upper-left neighbour of the next column, and its place in the row
      // has just been overwritten.
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string UnknownSubcommandText(const std::string& word,
                                  const std::vector<std::string>& subcommands) {
  const std::string head = "unknown subcommand " + word;
  const std::string lower = Lower(word);
  for (const Synonym& synonym : kSynonyms) {
    if (lower == synonym.word)
      return head + ": did you mean " + std::string(synonym.subcommand) + "?";
  }
  for (const std::string& subcommand : subcommands) {
    // The first subcommand within two edits is taken, in the order given; "dowload" is one edit
    // from "download".
    if (EditDistance(lower, subcommand) <= 2) return head + ": did you mean " + subcommand + "?";
  }
  std::error_code error;
  // The overload with an error code does not throw for a path that cannot be examined; the answer
  // is then false and the list of subcommands follows.
  if (std::filesystem::is_regular_file(word, error)) {
    return head + ": to write it into the calculator, run \"tilmo-cli download " + word + "\"";
  }
  std::string names;
  for (std::size_t i = 0; i < subcommands.size(); ++i) {
    // Four names come out as "list, read, verify or download".
    names += (i == 0 ? "" : i + 1 == subcommands.size() ? " or " : ", ") + subcommands[i];
  }
  return head + "; the subcommands are " + names + " (see tilmo-cli --help)";
}

bool IsBaudOption(std::string_view arg) {
  for (const std::string_view name : {"--baud", "--baudrate", "--speed", "-b"}) {
    // The name must be the whole argument or be followed by "=", so "--baud=9600" matches and a
    // longer option that merely begins alike does not.
    if (arg == name ||
        (arg.rfind(name, 0) == 0 && arg.size() > name.size() && arg[name.size()] == '=')) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<std::string> NormalisedArguments(std::vector<std::string> args,
                                             const std::vector<std::string>& subcommands) {
  const std::size_t word = FirstWord(args);
  if (word == args.size()) {
    for (std::string& arg : args) {
      if (arg == "-V") arg = "--version";
    }
    return args;
  }
  const auto is_subcommand = [&subcommands](const std::string& name) {
    return std::find(subcommands.begin(), subcommands.end(), name) != subcommands.end();
  };
  // Only a `version` with nothing after it is rewritten, and a real subcommand of that name would
  // take precedence.
  if (args[word] == "version" && args.size() == word + 1 && !is_subcommand("version")) {
    args[word] = "--version";
    return args;
  }
  // "help" and "help download", as many tools take them.
  if (args[word] == "help" && !is_subcommand("help")) {
    if (args.size() == word + 1) {
      args[word] = "--help";
      return args;
    }
    // "help download" becomes "download --help". With more words after it, "help" stays and
    // ArgumentAdvice reports it as unknown.
    if (args.size() == word + 2) {
      args[word] = args[word + 1];
      args[word + 1] = "--help";
      return args;
    }
  }
  std::vector<std::string> before, port;
  // Walks the arguments in the same steps as FirstWord. A port option before `word` therefore has
  // its name before `word` too, and the read of the next argument stays in range.
  for (std::size_t i = 0; i < word; ++i) {
    if (IsPortOption(args[i])) {
      port.push_back(args[i]);
      port.push_back(args[++i]);  // FirstWord took it as the port's name
    } else if (IsPortWithName(args[i])) {
      port.push_back(args[i]);
    } else {
      before.push_back(args[i] == "-V" ? "--version" : args[i]);
    }
  }
  std::vector<std::string> normal = std::move(before);
  normal.push_back(args[word]);
  // "--port COM3 download os.bin" becomes "download --port COM3 os.bin". The port goes ahead of
  // the user's remaining arguments, because behind a "--" the parser would take it for a
  // positional one.
  normal.insert(normal.end(), port.begin(), port.end());
  normal.insert(normal.end(), args.begin() + static_cast<std::ptrdiff_t>(word) + 1, args.end());
  return normal;
}

std::string ArgumentAdvice(const std::vector<std::string>& args,
                           const std::vector<std::string>& subcommands) {
  const std::size_t word = FirstWord(args);
  if (word < args.size() &&
      std::find(subcommands.begin(), subcommands.end(), args[word]) == subcommands.end()) {
    return UnknownSubcommandText(args[word], subcommands);
  }
  // Looking behind the subcommand is enough, as NormalisedArguments has already moved an earlier
  // port option there.
  if (word < args.size() && args[word] == "list") {
    for (std::size_t i = word + 1; i < args.size(); ++i) {
      if (IsPortOption(args[i]) || IsPortWithName(args[i])) {
        return "list takes no --port: it shows every connection there is";
      }
    }
  }
  for (const std::string& arg : args) {
    // What follows "--" is positional, even if it looks like an option.
    if (arg == "--") break;
    if (IsBaudOption(arg)) {
      // Without an "=" find() gives npos and substr() keeps the whole argument; "--baud=9600" is
      // cut to "--baud".
      return arg.substr(0, arg.find('=')) +
             ": the calculator's line runs at 115200 only; leave the option out";
    }
  }
  return {};
}

std::string ChosenSubcommand(const std::vector<std::string>& args,
                             const std::vector<std::string>& subcommands) {
  const std::size_t word = FirstWord(args);
  if (word < args.size() &&
      std::find(subcommands.begin(), subcommands.end(), args[word]) != subcommands.end()) {
    return args[word];
  }
  return {};
}

namespace {

// "--port: 1 required NAME missing" as "--port needs a NAME after it"; anything else as it is.
std::string MissingValueText(const std::string& what) {
  constexpr std::string_view kMiddle = ": 1 required ";
  constexpr std::string_view kEnd = " missing";
  const std::size_t middle = what.find(kMiddle);
  if (what.empty() || what[0] != '-' || middle == std::string::npos || middle == 0 ||
      !what.ends_with(kEnd)) {
    return what;
  }
  const std::string option = what.substr(0, middle);
  const std::size_t value_at = middle + kMiddle.size();
  // Guards the unsigned subtraction below. In "--port: 1 required missing" both patterns share one
  // space: value_at is 19 and the text has 26 characters, so the length 26 - 8 - 19 would wrap
  // around.
  if (value_at + kEnd.size() >= what.size()) return what;
  const std::string value = what.substr(value_at, what.size() - kEnd.size() - value_at);
  const auto word = [](unsigned char c) { return std::isalnum(c) != 0 || c == '_' || c == '-'; };
  // An option made of other characters, or a value with blanks in it, is not the simple form
  // expected here, and the parser's text is kept.
  if (!std::all_of(option.begin(), option.end(), word) ||
      value.find_first_of(" \t") != std::string::npos) {
    return what;
  }
  return option + " needs a " + value + " after it";
}

}  // namespace

std::string ParseErrorText(std::string what, const std::string& subcommand) {
  // The parser's "--port: 1 required NAME missing": the option wants its value.
  what = MissingValueText(what);
  // "The following ..." reads as a line of ours in lower case; "FILE is required" keeps its name.
  const std::string_view first(what.data(), std::min(what.find(' '), what.size()));
  // The test for an empty first word must come first, since begin() + 1 needs at least one
  // character. Capitals after the first letter mark a name such as FILE, which is left as it is.
  if (!first.empty() && std::none_of(first.begin() + 1, first.end(),
                                     [](unsigned char c) { return std::isupper(c) != 0; })) {
    what[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(what[0])));
  }
  const std::string help =
      subcommand.empty() ? "tilmo-cli --help" : "tilmo-cli " + subcommand + " --help";
  return what + " (see " + help + ")";
}

}  // namespace tilmo::cli
