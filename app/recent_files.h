// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

#include "app/download_view.h"

namespace tilmo {

// The recent-file list, most recent last, with no limit on its length.
using RecentFileList = std::vector<std::string>;

// The list once a download has taken `name` and before it opens its channel: the first entry
// equal to the name without regard to letter case (as the file box's own search finds it) has
// left it.
RecentFileList WithoutRecentFile(RecentFileList recent, const std::string& name);

// The list once the channel is open: the name at the end, spelled as it was typed.
RecentFileList WithRecentFile(RecentFileList recent, const std::string& name);

// Gives the file box a new list; its text stays as it was, whatever the box would put there.
void ShowRecentFiles(DownloadView& view, const RecentFileList& recent);

}  // namespace tilmo
