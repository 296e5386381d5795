// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace tilmo {

// The text of a window or control, 8-bit.
std::string WindowText(HWND window);

// One item of a combo box; empty for an index out of range.
std::string ComboItem(HWND combo, int index);

// The items of a combo box, in their order.
std::vector<std::string> ComboItems(HWND combo);

}  // namespace tilmo
