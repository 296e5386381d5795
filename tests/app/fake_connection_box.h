// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/connection_refresh.h"

namespace tilmo::test {

// The connection list as a plain drop-down list keeps it: items in the order they came, and
// one selected item or none.
class FakeConnectionBox final : public ConnectionBox {
 public:
  FakeConnectionBox() = default;
  FakeConnectionBox(std::vector<std::string> items, int selected)
      : items(std::move(items)), selected(selected) {}

  int Count() const override { return static_cast<int>(items.size()); }
  std::string Item(int index) const override { return items.at(static_cast<std::size_t>(index)); }
  void Delete(int index) override {
    items.erase(items.begin() + index);
    if (selected == index) {
      selected = -1;
    } else if (selected > index) {
      --selected;
    }
  }
  void Append(const std::string& name) override { items.push_back(name); }
  void SetSelectedIndex(int index) override { selected = index; }

  // The text of the list: the selected item's, empty when none is selected.
  std::string Text() const { return selected < 0 ? std::string() : Item(selected); }

  std::vector<std::string> items;
  int selected = -1;
};

}  // namespace tilmo::test
