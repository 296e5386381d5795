// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "frontend/outcome_messages.h"
#include "protocol/progress.h"

namespace tilmo::cli {

// What one download shows while it runs: its progress, the system's messages, and when the
// page stream has ended. The client's console display and its JSON lines both take this.
class DownloadDisplay : public DownloadProgress {
 public:
  virtual void ShowMessage(const OutcomeMessage& message) = 0;
  // The pages the loader took, once the download is over: a full image ends at 512/512, which
  // no page event shows (each tells of a page going out, before its reply).
  virtual void ShowConfirmed(int pages_confirmed, int pages_total) = 0;
  // Ends a bar that is still being redrawn, so that what follows starts on its own line.
  virtual void FinishProgress() = 0;
  // Drops every later message and progress line: the client reports a stop itself, and the
  // time-outs of a channel closed for it would only mislead.
  virtual void Silence() = 0;
};

}  // namespace tilmo::cli
