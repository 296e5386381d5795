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

// The whole command-line client: parses the arguments, runs the command, returns the exit
// status. Results go to `out`, messages and progress to `err`. `err_is_terminal` picks the
// redrawn progress bar over plain lines. A stop request ends a download early, with its own
// report and exit status.
int RunClient(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
              bool err_is_terminal, StopQuery stop_requested = {}, Answers answers = {});

}  // namespace tilmo::cli
