// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>

namespace tilmo {

// The five controls that a download disables, in the order it disables them and enables them
// again.
enum class Control { ComboBox1, Button1, Button14, Button15, ComboBox4 };

inline constexpr std::array<Control, 5> kControlOrder = {
    Control::ComboBox1, Control::Button1, Control::Button14, Control::Button15, Control::ComboBox4};

// The form's control of that name, as the window system's handle.
template <typename Handle, typename Form>
Handle ControlOf(const Form& form, Control control) {
  switch (control) {
    case Control::ComboBox1:
      return form.ComboBox1;
    case Control::Button1:
      return form.Button1;
    case Control::Button14:
      return form.Button14;
    case Control::Button15:
      return form.Button15;
    case Control::ComboBox4:
      return form.ComboBox4;
  }
  return form.ComboBox4;
}

}  // namespace tilmo
