// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "channel/connection_list.h"

namespace tilmo::cli {

// The line under "Error, cound not connect to calculator" that says what stood in the way of
// the port, as its open found it; empty when nothing is known.
std::string CauseLine(const std::string& port, const ConnectionObstacle& obstacle);

// Why the list says a connection may not be opened ("held by another program: minicom (pid
// 1234)", the dialout hint); empty for one that may be opened.
std::string ListedCause(const ConnectionEntry& entry);

}  // namespace tilmo::cli
