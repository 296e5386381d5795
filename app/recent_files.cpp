// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/recent_files.h"

#include <algorithm>
#include <utility>

#include "app/text_compare.h"

namespace tilmo {

// Each list function works on its own copy and returns it, so nothing reaches the file box until
// ShowRecentFiles passes a list on.
RecentFileList WithoutRecentFile(RecentFileList recent, const std::string& name) {
  const auto found = std::find_if(recent.begin(), recent.end(), [&name](const std::string& entry) {
    return SameTextIgnoringCase(entry, name);
  });
  if (found != recent.end()) recent.erase(found);
  return recent;
}

RecentFileList WithRecentFile(RecentFileList recent, const std::string& name) {
  // Duplicates are not looked for here: a name still in the list would then stand twice.
  recent.push_back(name);
  return recent;
}

void ShowRecentFiles(DownloadView& view, const RecentFileList& recent) {
  const std::string text = view.FileText();
  view.SetRecentFiles(recent);
  view.SetFileText(text);
}

}  // namespace tilmo
