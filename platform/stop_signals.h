// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>
#include <string>

namespace tilmo::platform {

// Turns SIGINT and SIGTERM (Ctrl-C, a request to end) into a request to stop the download, for
// the life of the object. The handler only records the signal (nothing else is safe in a
// handler); the download looks at it between short waits. Repeats within a moment of the first
// are the same request; a signal after that ends the process at once, clean-up or not. One
// object at a time, in main.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The signal that asked to stop (SIGINT, SIGTERM), or 0.
  static int Received();

 private:
  struct Previous;  // the handlers in place before, put back at the end
  std::unique_ptr<Previous> previous_;
};

// "SIGINT", "SIGTERM", ...
std::string SignalName(int signal);

}  // namespace tilmo::platform
