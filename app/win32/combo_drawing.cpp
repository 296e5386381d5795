// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/win32/combo_drawing.h"

#include <string>

#include "app/win32/control_text.h"

namespace tilmo {

namespace {

// Room between the field's left edge and its text.
constexpr int kTextIndent = 2;

}  // namespace

void MeasureComboItem(MEASUREITEMSTRUCT& item) {
  // The item's index is not looked at, so the selection field and the list's items get the same
  // height.
  item.itemHeight = kComboFieldHeight;
}

void DrawComboItem(const DRAWITEMSTRUCT& item) {
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  // Disabled is tested first: an item both disabled and selected is drawn grey on the button face,
  // not highlighted.
  const int back = disabled ? COLOR_BTNFACE : selected ? COLOR_HIGHLIGHT : COLOR_WINDOW;
  const int fore = disabled ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT;
  ::FillRect(item.hDC, &item.rcItem, ::GetSysColorBrush(back));
  // An index of -1 stands for no item, as in a box without a selection; it gets the background
  // and, if due, the focus frame.
  if (item.itemID != static_cast<UINT>(-1)) {
    const std::string text = ComboItem(item.hwndItem, static_cast<int>(item.itemID));
    const auto font = reinterpret_cast<HFONT>(::SendMessageA(item.hwndItem, WM_GETFONT, 0, 0));
    // A null font means the control uses the system font: the context keeps its own, and there is
    // nothing to put back at the end.
    const HGDIOBJ previous = font != nullptr ? ::SelectObject(item.hDC, font) : nullptr;
    const COLORREF previous_colour = ::SetTextColor(item.hDC, ::GetSysColor(fore));
    // Keeps the text from painting its own background over the fill.
    const int previous_mode = ::SetBkMode(item.hDC, TRANSPARENT);
    RECT room = item.rcItem;
    room.left += kTextIndent;
    ::DrawTextA(item.hDC, text.c_str(), static_cast<int>(text.size()), &room,
                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    ::SetBkMode(item.hDC, previous_mode);
    ::SetTextColor(item.hDC, previous_colour);
    if (previous != nullptr) ::SelectObject(item.hDC, previous);
  }
  if ((item.itemState & ODS_FOCUS) != 0 && (item.itemState & ODS_NOFOCUSRECT) == 0) {
    ::DrawFocusRect(item.hDC, &item.rcItem);
  }
}

}  // namespace tilmo
