// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string_view>

namespace tilmo {

// Equal without regard to letter case, as the recent-file list compares its entries.
bool SameTextIgnoringCase(std::string_view a, std::string_view b);

}  // namespace tilmo
