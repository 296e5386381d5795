// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "cli/download_display.h"

namespace tilmo::cli {

// The download on a terminal: the stages before the first page and the page stream's progress
// as a redrawn bar on a terminal, as a line per stage and per tenth otherwise, or not at all;
// messages as "<caption>: <text>" on their own line. Everything goes to the error stream, which
// standard output's result lines never share.
class ConsoleProgress final : public DownloadDisplay {
 public:
  enum class Style { Bar, Lines, None };
  // Where a bar goes that shares the terminal with others (one line per calculator): it gets
  // each new state of the bar, narrower, and draws it itself.
  using BarDrawer = std::function<void(const std::string& bar)>;

  // A bar of its own is fitted into the terminal's `columns`.
  ConsoleProgress(std::ostream& err, Style style, BarDrawer draw_bar = {}, int columns = 80)
      : err_(err), style_(style), draw_bar_(std::move(draw_bar)), columns_(columns) {}

  void OnProgress(const ProgressEvent& event) override;
  void ShowMessage(const OutcomeMessage& message) override;
  void ShowConfirmed(int pages_confirmed, int pages_total) override;
  void FinishProgress() override;
  void Silence() override;

 private:
  void ShowStage(const std::string& text);
  void ShowPage(int page, int pages);

  std::ostream& err_;
  Style style_;
  BarDrawer draw_bar_;
  int columns_;
  bool silenced_ = false;
  int last_tenth_ = -1;
  bool bar_open_ = false;
  std::int64_t first_page_ = 0;  // when the page count arrived, in PerfCounter ticks
};

}  // namespace tilmo::cli
