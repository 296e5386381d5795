// SPDX-License-Identifier: GPL-2.0-or-later
// The five controls a download disables: their order, and each one found on a form under its
// designed name.
#include "app/control_order.h"

#include <gtest/gtest.h>

#include <string>

namespace tilmo {
namespace {

// A form whose controls are their names.
struct NamedForm {
  std::string ComboBox1 = "ComboBox1";
  std::string Button1 = "Button1";
  std::string Button14 = "Button14";
  std::string Button15 = "Button15";
  std::string ComboBox4 = "ComboBox4";
};

TEST(ControlOrder, TheFiveInTheirOrderEachUnderItsName) {
  const NamedForm form;
  std::vector<std::string> names;
  for (const Control control : kControlOrder)
    names.push_back(ControlOf<std::string>(form, control));
  EXPECT_EQ(names, (std::vector<std::string>{"ComboBox1", "Button1", "Button14", "Button15",
                                             "ComboBox4"}));
}

}  // namespace
}  // namespace tilmo
