#pragma once

#include <ostream>

namespace tilmo::cli {

// The whole command-line client: parses the arguments, runs the command, returns the exit
// status. Results go to `out`, messages and progress to `err`. `err_is_terminal` picks the
// redrawn progress bar over plain lines.
int RunClient(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
              bool err_is_terminal);

}  // namespace tilmo::cli
