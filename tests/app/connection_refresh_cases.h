// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

namespace tilmo::test {

// One tick of the refresh after the first: the list and its selection before, the fresh
// connection list, and the list and the selected text after.
struct RefreshCase {
  const char* name;
  std::vector<std::string> before;
  int selected;
  std::vector<std::string> fresh;
  std::vector<std::string> after;
  std::string selection;
};

inline const std::vector<RefreshCase>& RefreshCases() {
  static const std::vector<RefreshCase> cases = {
      {"unchanged", {"COM1", "CV01"}, 1, {"COM1", "CV01"}, {"COM1", "CV01"}, "CV01"},
      {"vanished and new go last, unsorted",
       {"COM1", "COM3", "CV01"},
       1,
       {"COM2", "COM3", "CV01", "CV02"},
       {"COM3", "CV01", "COM2", "CV02"},
       "COM3"},
      {"adjacent vanished entries", {"A1", "CV01", "CV02", "COM4"}, 3, {"COM4"}, {"COM4"}, "COM4"},
      {"selected vanishes", {"COM1", "CV01"}, 1, {"COM1"}, {"COM1"}, ""},
      {"only entry vanishes", {"CV01"}, 0, {}, {}, ""},
      {"other case is the same entry", {"CV01"}, 0, {"cv01", "com1"}, {"CV01", "com1"}, "CV01"},
      {"no selection stays none", {}, -1, {"COM1", "CV01"}, {"COM1", "CV01"}, ""},
  };
  return cases;
}

}  // namespace tilmo::test
