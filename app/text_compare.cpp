// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/text_compare.h"

#include <algorithm>
#include <cctype>

namespace tilmo {

// Compares byte by byte; the unsigned char parameters keep bytes above 127 within the range
// std::tolower accepts.
bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(
      a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace tilmo
