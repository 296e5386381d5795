#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "app/download_view.h"

namespace tilmo::cli {

// The download's screen on a terminal: messages go to the error stream as
// "<caption>: <text>", the page stream's progress as a redrawn bar on a terminal or as a few
// plain lines otherwise. The connection and the file are fixed by the arguments.
class ConsoleView final : public DownloadView {
 public:
  enum class Progress { Bar, Lines, None };

  ConsoleView(std::ostream& err, Progress progress, std::string connection, std::string file);

  void ShowMessage(const std::string& text, const std::string& caption) override;
  void SetProgressMax(int maximum) override;
  void SetProgressPosition(int position) override;
  void SetStatus(const std::string& text) override { status_ = text; }
  void ProcessMessages() override {}
  void SetControlEnabled(Control, bool) override {}
  std::string ConnectionText() override { return connection_; }
  std::string FileText() override { return file_; }
  std::vector<std::string> RecentFiles() override { return recent_; }
  void RemoveRecentFile(int index) override;
  void AppendRecentFile(const std::string& name) override { recent_.push_back(name); }

  // The status line as the download left it ("sent in N seconds" at the end).
  const std::string& Status() const { return status_; }
  // Ends a bar that is still being redrawn, so that what follows starts on its own line.
  void FinishProgress();
  // Drops every later message and progress line: the client reports a stop itself, and the
  // time-outs of a channel closed for it would only mislead.
  void Silence();

 private:
  std::ostream& err_;
  Progress progress_;
  std::string connection_;
  std::string file_;
  std::vector<std::string> recent_;
  std::string status_;
  bool silenced_ = false;
  bool counting_ = false;  // the page stream has set its page count
  int maximum_ = 0;
  int last_tenth_ = -1;
  bool bar_open_ = false;
  std::int64_t first_page_ = 0;
};

}  // namespace tilmo::cli
