// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <windows.h>

#include "app/connection_refresh.h"

namespace tilmo {

// ComboBox1 as the refresh sees it. The combo box's own messages never send a selection
// change to the dialog, and an unsorted list appends at its end and selects nothing by itself.
class ComboConnectionBox final : public ConnectionBox {
 public:
  explicit ComboConnectionBox(HWND combo) : combo_(combo) {}

  int Count() const override;
  std::string Item(int index) const override;
  void Delete(int index) override;
  void Append(const std::string& name) override;
  void SetSelectedIndex(int index) override;

 private:
  HWND combo_;
};

}  // namespace tilmo
