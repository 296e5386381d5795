// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <windows.h>

namespace tilmo {

// The width in pixels of a control's text in the font the control draws with.
int TextWidth(HWND control);

// Places a label at its designed rectangle, widened when its font would cut the text: to the
// left, keeping the designed right edge, and past that edge only where the left one would
// leave the client area. Returns the text's measured width.
int PlaceLabelWhole(HWND label, const RECT& designed);

}  // namespace tilmo
