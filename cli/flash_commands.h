// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <ostream>
#include <string>

#include "cli/client.h"

namespace CLI {
class App;
}

namespace tilmo::cli {

// `read` (the whole flash into a file) and `verify` (does the calculator hold this image?),
// added to the client's arguments. Both only read: nothing on the calculator changes, and it is
// left in its boot monitor, ready for a download.
class FlashCommands {
 public:
  explicit FlashCommands(CLI::App& app);

  bool Chosen() const;
  // Runs the chosen one; the exit status.
  int Run(std::ostream& out, std::ostream& err, bool err_is_terminal, const StopQuery& stop);

 private:
  int Read(std::ostream& out, std::ostream& err, bool err_is_terminal, const StopQuery& stop);
  int Verify(std::ostream& out, std::ostream& err, bool err_is_terminal, const StopQuery& stop);

  CLI::App* read_;
  CLI::App* verify_;
  std::string port_;
  std::string file_;
  std::string trace_;
  bool force_ = false;
  bool json_ = false;
  bool quiet_ = false;
};

}  // namespace tilmo::cli
