// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tilmo {

// The drop-down list of connections as the refresh sees it. None of these operations raises
// the list's change event.
class ConnectionBox {
 public:
  virtual ~ConnectionBox() = default;
  virtual int Count() const = 0;
  virtual std::string Item(int index) const = 0;
  // Deleting the selected item leaves the list without a selection.
  virtual void Delete(int index) = 0;
  // Appends at the end; never selects anything by itself.
  virtual void Append(const std::string& name) = 0;
  // -1 for no selection.
  virtual void SetSelectedIndex(int index) = 0;
};

// The index of the first item equal to name without regard to letter case, or -1.
int FindConnection(const ConnectionBox& box, const std::string& name);

// Brings the list in line with a fresh connection list: vanished items are deleted, new names
// appended at the end in the fresh list's order; kept items and the selection stay put.
void MergeConnections(ConnectionBox& box, const std::vector<std::string>& fresh);

// Selects the connection saved at the last close, or nothing when it is not listed.
void SelectSavedConnection(ConnectionBox& box, const std::string& saved);

// One tick of the refresh, which the dialog skips while a download runs: the list is brought in
// line with the fresh one and, on the first tick only (restored still false), the saved
// connection is selected, read then and not before.
void RefreshConnections(ConnectionBox& box, const std::vector<std::string>& fresh, bool& restored,
                        const std::function<std::string()>& saved);

}  // namespace tilmo
