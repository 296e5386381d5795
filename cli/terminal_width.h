// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <optional>

namespace tilmo::cli {

// The width a redrawn line may take, from what the terminal says (none where neither standard
// output nor standard error is one, or it does not say) and the COLUMNS variable (null when
// unset): the terminal first, then a COLUMNS that is a number, else 80.
int ColumnsFrom(std::optional<int> terminal, const char* columns_variable);

// The same for this process's terminal.
int TerminalColumns();

}  // namespace tilmo::cli
