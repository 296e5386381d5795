// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "channel/connection_list.h"

namespace tilmo::cli {

// How `list` prints the connections: their names one a line; a line each with its kind and
// what the system tells about it, and an indented line under one the user may not open that
// says why; or one JSON array of objects.
enum class ListFormat { Names, Long, Json };

void PrintConnections(const std::vector<ConnectionEntry>& entries, ListFormat format,
                      std::ostream& out);

}  // namespace tilmo::cli
