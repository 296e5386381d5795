// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/win32/label_fit.h"

#include <algorithm>

#include "app/win32/control_text.h"

namespace tilmo {

// Measures a control's text and widens a label that is too narrow for it. TextWidth selects the
// control's own font, since a fresh device context has the system's, and restores the previous one
// before the release.
int TextWidth(HWND control) {
  const std::string text = WindowText(control);
  HDC dc = ::GetDC(control);
  if (dc == nullptr) return 0;
  const auto font = reinterpret_cast<HFONT>(::SendMessageA(control, WM_GETFONT, 0, 0));
  const HGDIOBJ previous = font != nullptr ? ::SelectObject(dc, font) : nullptr;
  SIZE size{};
  ::GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  if (previous != nullptr) ::SelectObject(dc, previous);
  ::ReleaseDC(control, dc);
  return size.cx;
}

int PlaceLabelWhole(HWND label, const RECT& designed) {
  const int width = TextWidth(label);
  int left = designed.left;
  int right = designed.right;
  if (width > right - left) {
    // A text 80 wide designed for 50 to 100 gets 20 to 100; one 120 wide gets 0 to 120.
    left = std::max(0L, designed.right - width);
    right = left + width;
  }
  ::MoveWindow(label, left, designed.top, right - left, designed.bottom - designed.top, FALSE);
  return width;
}

}  // namespace tilmo
