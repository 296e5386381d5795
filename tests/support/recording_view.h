// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/download_view.h"

namespace tilmo::test {

// Stands in for the screen by keeping what it is told and giving back what a test placed in its
// fields. Messages, positions, statuses and control changes are kept in order, with the latest
// value held beside the histories where one is useful. The callbacks let a test act in the middle
// of a download, from within the call that the code under test makes.
struct ShownMessage {
  std::string text;
  std::string caption;
  bool operator==(const ShownMessage&) const = default;
  // GoogleTest finds this by argument-dependent lookup and uses it to print a message when a
  // comparison fails.
  friend void PrintTo(const ShownMessage& m, std::ostream* os) {
    *os << '"' << m.text << "\" (" << m.caption << ')';
  }
};

// A screen that records what the user would have seen.
class RecordingView : public DownloadView {
 public:
  void ShowMessage(const std::string& text, const std::string& caption) override {
    messages.push_back({text, caption});
    // Runs after the message is stored, so the callback can already read it as the last entry.
    if (on_message) on_message();
  }
  void SetProgressMax(int maximum) override { progress_max = maximum; }
  void SetProgressPosition(int position) override {
    progress_position = position;
    positions.push_back(position);
  }
  void SetStatus(const std::string& text) override {
    status = text;
    statuses.push_back(text);
  }
  void ProcessMessages() override {
    ++process_calls;
    if (on_process) on_process();
  }
  void SetControlEnabled(Control control, bool enabled) override {
    // The control's value is the index, so it must stay within the five entries of enabled_.
    enabled_[static_cast<int>(control)] = enabled;
    control_log.push_back({control, enabled});
  }
  std::string ConnectionText() override { return connection; }
  std::string FileText() override { return file; }
  // Overwrites the text a test placed in file, so a later FileText returns the new one.
  void SetFileText(const std::string& text) override { file = text; }
  std::vector<std::string> RecentFiles() override { return recent; }
  void SetRecentFiles(const std::vector<std::string>& files) override { recent = files; }

  bool Enabled(Control control) const { return enabled_[static_cast<int>(control)]; }

  std::vector<ShownMessage> messages;
  std::function<void()> on_message;
  std::function<void()> on_process;
  int progress_max = 100;
  int progress_position = 0;
  std::vector<int> positions;
  std::string status;
  std::vector<std::string> statuses;
  int process_calls = 0;
  std::vector<std::pair<Control, bool>> control_log;
  std::string connection;
  std::string file;
  std::vector<std::string> recent;

 private:
  // Every control counts as enabled until told otherwise; control_log holds only actual calls.
  bool enabled_[5] = {true, true, true, true, true};
};

}  // namespace tilmo::test
