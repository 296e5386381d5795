// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>
#include <istream>
#include <ostream>

namespace tilmo::cli {

// The signal that asked the client to stop (SIGINT, SIGTERM), or 0.
using StopQuery = std::function<int()>;

// Where `download --all` asks before it starts: standard input, when a user may answer there.
// No input (the default) asks nothing.
struct Answers {
  std::istream* in = nullptr;
  bool is_terminal = false;
};

// What every subcommand runs with: results go to `out`, messages and progress to `err`;
// `err_is_terminal` picks the redrawn progress bar over plain lines.
struct CommandContext {
  std::ostream& out;
  std::ostream& err;
  bool err_is_terminal = false;
  StopQuery stop;  // never empty: answers 0 where nobody asks to stop
  Answers answers;
};

}  // namespace tilmo::cli
