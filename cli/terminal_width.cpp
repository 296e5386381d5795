// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/terminal_width.h"

#include <cstdlib>
#include <string>

#include "platform/terminal_window.h"

namespace tilmo::cli {

namespace {

// Picks the width for terminal output: the window's own size first, then the COLUMNS variable,
// then this default.
constexpr int kDefaultColumns = 80;

}  // namespace

int ColumnsFrom(std::optional<int> terminal, const char* columns_variable) {
  if (terminal && *terminal > 0) return *terminal;
  if (columns_variable != nullptr && *columns_variable != '\0') {
    char* end = nullptr;
    const long value = std::strtol(columns_variable, &end, 10);
    // The whole text must be a number, so "120x" is refused; the upper bound also rejects the huge
    // value strtol returns on overflow.
    if (*end == '\0' && value > 0 && value <= 10000) return static_cast<int>(value);
  }
  return kDefaultColumns;
}

int TerminalColumns() {
  return ColumnsFrom(platform::TerminalWindowColumns(), std::getenv("COLUMNS"));
}

}  // namespace tilmo::cli
