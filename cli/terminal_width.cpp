// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/terminal_width.h"

#include <cstdlib>
#include <string>

#ifndef _WIN32
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace tilmo::cli {

namespace {

constexpr int kDefaultColumns = 80;

std::optional<int> WindowColumns() {
#ifndef _WIN32
  for (const int fd : {STDERR_FILENO, STDOUT_FILENO}) {
    winsize size{};
    if (::isatty(fd) && ::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
      return size.ws_col;
    }
  }
#endif
  return std::nullopt;
}

}  // namespace

int ColumnsFrom(std::optional<int> terminal, const char* columns_variable) {
  if (terminal && *terminal > 0) return *terminal;
  if (columns_variable != nullptr && *columns_variable != '\0') {
    char* end = nullptr;
    const long value = std::strtol(columns_variable, &end, 10);
    if (*end == '\0' && value > 0 && value <= 10000) return static_cast<int>(value);
  }
  return kDefaultColumns;
}

int TerminalColumns() {
  return ColumnsFrom(WindowColumns(), std::getenv("COLUMNS"));
}

}  // namespace tilmo::cli
