// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>
#include <vector>

#include "protocol/progress.h"

namespace tilmo::test {

// Keeps every progress event of a download, as a front end would receive them.
class RecordingProgress : public DownloadProgress {
 public:
  void OnProgress(const ProgressEvent& event) override {
    events.push_back(event);
    if (event.kind == ProgressEvent::Kind::StreamStarted) announced_pages = event.pages;
    if (event.kind == ProgressEvent::Kind::PageSent) {
      pages_sent.push_back(event.page);
      if (event.resend) ++resends;
      if (on_page) on_page();
    }
  }

  std::vector<ProgressEvent> events;
  int announced_pages = -1;     // the page count the stream announced; -1: it never started
  std::vector<int> pages_sent;  // the index of every page that went out, resends included
  int resends = 0;
  std::function<void()> on_page;
};

}  // namespace tilmo::test
