// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal_window.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace tilmo::platform {

// Asks standard error before standard output; a terminal that reports a width of zero is passed
// over like a non-terminal.
std::optional<int> TerminalWindowColumns() {
  for (const int fd : {STDERR_FILENO, STDOUT_FILENO}) {
    winsize size{};
    if (::isatty(fd) && ::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
      return size.ws_col;
    }
  }
  return std::nullopt;
}

}  // namespace tilmo::platform
