// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/win32/combo_connection_box.h"

#include "app/win32/control_text.h"

namespace tilmo {

// Turns each call into a message to the combo box and keeps nothing but its handle, so the control
// itself holds the list and the selection.
int ComboConnectionBox::Count() const {
  return static_cast<int>(::SendMessageA(combo_, CB_GETCOUNT, 0, 0));
}

std::string ComboConnectionBox::Item(int index) const {
  return ComboItem(combo_, index);
}

void ComboConnectionBox::Delete(int index) {
  // Read before the deletion, while the selection still counts by the old indices.
  const int selected = static_cast<int>(::SendMessageA(combo_, CB_GETCURSEL, 0, 0));
  ::SendMessageA(combo_, CB_DELETESTRING, static_cast<WPARAM>(index), 0);
  // A vanished connection leaves no selection; one further down keeps its entry selected.
  if (selected == index) {
    SetSelectedIndex(-1);
  } else if (selected > index) {
    // With entry 3 selected, deleting entry 1 selects 2; with no selection the value is -1 and
    // neither branch runs.
    SetSelectedIndex(selected - 1);
  }
}

void ComboConnectionBox::Append(const std::string& name) {
  ::SendMessageA(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
}

void ComboConnectionBox::SetSelectedIndex(int index) {
  ::SendMessageA(combo_, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

}  // namespace tilmo
