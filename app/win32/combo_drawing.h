// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <windows.h>

namespace tilmo {

// The two lists draw their own items, so that their boxes keep the designed 21 pixels
// whatever the system's rule for a box's height by its font: the selection field is the box
// less its borders, each item as high as the field.
inline constexpr int kComboFieldHeight = 15;

// Answers WM_MEASUREITEM for a combo box of the dialog.
void MeasureComboItem(MEASUREITEMSTRUCT& item);

// Answers WM_DRAWITEM for a combo box of the dialog: the item's text in the box's font, in
// the colours of a selected, disabled or plain item, and the focus frame.
void DrawComboItem(const DRAWITEMSTRUCT& item);

}  // namespace tilmo
