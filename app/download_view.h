// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

namespace tilmo {

// The caption of errors that no step of the dialog expects: the window's own title.
inline constexpr char kErrorCaption[] = "Tilmo";

// The five controls that a download disables, in the order it disables them.
enum class Control { ComboBox1, Button1, Button14, Button15, ComboBox4 };

// What the Download command needs of the screen: the dialog fills it in, tests record it.
class DownloadView {
 public:
  virtual ~DownloadView() = default;

  // A modal message with an OK button and no icon.
  virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
  virtual void SetProgressMax(int maximum) = 0;
  virtual void SetProgressPosition(int position) = 0;
  virtual void SetStatus(const std::string& text) = 0;
  // Lets pending window events run once, then returns.
  virtual void ProcessMessages() = 0;

  virtual void SetControlEnabled(Control control, bool enabled) = 0;
  // The connection name (text of ComboBox1) and the image file name (text of ComboBox4).
  virtual std::string ConnectionText() = 0;
  virtual std::string FileText() = 0;
  // The recent-file list: the items of ComboBox4, most recent last.
  virtual std::vector<std::string> RecentFiles() = 0;
  virtual void RemoveRecentFile(int index) = 0;
  virtual void AppendRecentFile(const std::string& name) = 0;
};

}  // namespace tilmo
