// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <optional>

namespace tilmo::platform {

// The columns of the terminal that standard error (or else standard output) is; none where
// neither is one or the system does not say.
std::optional<int> TerminalWindowColumns();

}  // namespace tilmo::platform
