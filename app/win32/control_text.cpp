// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/win32/control_text.h"

namespace tilmo {

// Reads texts out of controls in two steps: ask for the length and make room for it plus the
// terminating null, then cut the string to the count really copied.
std::string WindowText(HWND window) {
  std::string text(static_cast<std::size_t>(::GetWindowTextLengthA(window)) + 1, '\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextA(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::string ComboItem(HWND combo, int index) {
  const LRESULT length = ::SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  // CB_ERR is negative, as for an index outside the list; converted to size_t it would ask for a
  // wrong buffer size.
  if (length < 0) return {};
  std::string item(static_cast<std::size_t>(length) + 1, '\0');
  const LRESULT copied = ::SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(index),
                                        reinterpret_cast<LPARAM>(item.data()));
  // A failed copy also reports a negative number, which becomes an empty string here.
  item.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  return item;
}

std::vector<std::string> ComboItems(HWND combo) {
  std::vector<std::string> items;
  const int count = static_cast<int>(::SendMessageA(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) items.push_back(ComboItem(combo, i));
  return items;
}

}  // namespace tilmo
