#pragma once

#include <cstdint>
#include <ostream>

#include "app/outcome_messages.h"
#include "protocol/progress.h"

namespace tilmo::cli {

// The download on a terminal: the page stream's progress as a redrawn bar on a terminal, as a
// line per tenth otherwise, or not at all; messages as "<caption>: <text>" on their own line.
// Everything goes to the error stream, which standard output's result lines never share.
class ConsoleProgress final : public DownloadProgress {
 public:
  enum class Style { Bar, Lines, None };

  ConsoleProgress(std::ostream& err, Style style) : err_(err), style_(style) {}

  void OnProgress(const ProgressEvent& event) override;
  void ShowMessage(const OutcomeMessage& message);
  // Ends a bar that is still being redrawn, so that what follows starts on its own line.
  void FinishProgress();
  // Drops every later message and progress line: the client reports a stop itself, and the
  // time-outs of a channel closed for it would only mislead.
  void Silence();

 private:
  void ShowPage(int page, int pages);

  std::ostream& err_;
  Style style_;
  bool silenced_ = false;
  int last_tenth_ = -1;
  bool bar_open_ = false;
  std::int64_t first_page_ = 0;  // when the page count arrived, in PerfCounter ticks
};

}  // namespace tilmo::cli
