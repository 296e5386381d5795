// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

#include "app/control_order.h"

namespace tilmo {

// The caption of errors that no step of the dialog expects: the window's own title.
inline constexpr char kErrorCaption[] = "Tilmo";

// The page bar's maximum for a stream of `pages`: a bar of 0..0 shows as a busy indicator that
// never stops (Qt) or as nothing sensible (the system's bar), so nothing to send is an empty
// bar of one step. The bar was emptied when the download started.
constexpr int ProgressMaximum(int pages) {
  return pages > 0 ? pages : 1;
}

// What the dialog shows and what the user typed into it, for the Download command and the
// dialog's rules: each dialog draws it with its own controls, tests record it.
class DownloadView {
 public:
  virtual ~DownloadView() = default;

  // A modal message with an OK button and no icon.
  virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
  // The bar's range 0..maximum; the maximum is at least 1 (ProgressMaximum).
  virtual void SetProgressMax(int maximum) = 0;
  virtual void SetProgressPosition(int position) = 0;
  virtual void SetStatus(const std::string& text) = 0;
  // Lets pending window events run once, then returns.
  virtual void ProcessMessages() = 0;

  virtual void SetControlEnabled(Control control, bool enabled) = 0;
  // The connection name (text of ComboBox1) and the image file name (text of ComboBox4).
  virtual std::string ConnectionText() = 0;
  virtual std::string FileText() = 0;
  virtual void SetFileText(const std::string& text) = 0;
  // The recent-file list: the items of ComboBox4, most recent last. Setting it raises no change
  // of the box, and may leave any text in it (ShowRecentFiles keeps the text).
  virtual std::vector<std::string> RecentFiles() = 0;
  virtual void SetRecentFiles(const std::vector<std::string>& files) = 0;
};

}  // namespace tilmo
