// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <istream>
#include <ostream>

#include "cli/context.h"

namespace tilmo::cli {

// The whole command-line client: parses the arguments, runs the command, returns the exit
// status. Results go to `out`, messages and progress to `err`. `err_is_terminal` picks the
// redrawn progress bar over plain lines. A stop request ends a download early, with its own
// report and exit status.
int RunClient(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
              bool err_is_terminal, StopQuery stop_requested = {}, Answers answers = {});

}  // namespace tilmo::cli
