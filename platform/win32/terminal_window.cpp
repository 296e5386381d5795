// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal_window.h"

namespace tilmo::platform {

// The console's width is not asked for: COLUMNS or the default serves there.
std::optional<int> TerminalWindowColumns() {
  return std::nullopt;
}

}  // namespace tilmo::platform
