// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/connection_refresh.h"

#include <algorithm>

#include "app/text_compare.h"

namespace tilmo {

namespace {

// Edits the connection list in place until it matches a fresh list of names, comparing without
// regard to letter case throughout. RefreshConnections merges first and looks up the saved name
// afterwards, so the index found belongs to the updated list.
bool Listed(const std::vector<std::string>& names, const std::string& name) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& n) { return SameTextIgnoringCase(n, name); });
}

}  // namespace

int FindConnection(const ConnectionBox& box, const std::string& name) {
  for (int i = 0; i < box.Count(); ++i) {
    if (SameTextIgnoringCase(box.Item(i), name)) return i;
  }
  return -1;
}

void MergeConnections(ConnectionBox& box, const std::vector<std::string>& fresh) {
  // The count is read anew on every step: a deletion keeps the walk at the same index.
  int index = 0;
  while (index < box.Count()) {
    if (Listed(fresh, box.Item(index))) {
      ++index;
    } else {
      box.Delete(index);
    }
  }
  for (const std::string& name : fresh) {
    // The search also covers names appended earlier in this loop, so a fresh list of COM3 and com3
    // adds one item.
    if (FindConnection(box, name) < 0) box.Append(name);
  }
}

void SelectSavedConnection(ConnectionBox& box, const std::string& saved) {
  box.SetSelectedIndex(FindConnection(box, saved));
}

void RefreshConnections(ConnectionBox& box, const std::vector<std::string>& fresh, bool& restored,
                        const std::function<std::string()>& saved) {
  MergeConnections(box, fresh);
  if (restored) return;
  // Set whether or not the saved name is found, so later calls merge without selecting.
  restored = true;
  SelectSavedConnection(box, saved());
}

}  // namespace tilmo
