// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

#include "channel/connection_list.h"

namespace tilmo::cli {

// Whether a listed connection can lead to a calculator: an emulator pipe, or a serial port with
// a USB adapter behind it. The machine's own UARTs (ttyS*) never do.
bool MayBeCalculator(const ConnectionEntry& entry);

// Whether the connection is the one `match` names: its USB vendor:product ("0403:6001", hex in
// any letter case) or its serial number, as the list shows them.
bool MatchesPort(const ConnectionEntry& entry, const std::string& match);

// The entries that `match` names; all of them when it is empty.
std::vector<ConnectionEntry> Matching(std::vector<ConnectionEntry> entries,
                                      const std::string& match);

}  // namespace tilmo::cli
