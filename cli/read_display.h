// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "cli/json_lines.h"
#include "protocol/progress.h"

namespace tilmo::cli {

// A read of the flash as it goes, in the download's own progress line after what it is doing:
// redrawn on a terminal of `columns` columns, a line per tenth when the error stream is not a
// terminal, a JSON object per page in JSON mode, or nothing.
class ReadDisplay {
 public:
  enum class Style { Bar, Lines, Json, None };
  ReadDisplay(std::ostream& err, Style style, JsonLines* json, std::string port, int columns = 80)
      : err_(err), style_(style), json_(json), port_(std::move(port)), columns_(columns) {}

  // `what`: "reading the flash", "verifying".
  void Page(const std::string& what, int done, int total);
  void SetPort(std::string port) { port_ = std::move(port); }
  // Ends a redrawn line, so that the next message starts on a line of its own.
  void Finish();

 private:
  std::ostream& err_;
  Style style_;
  JsonLines* json_;
  std::string port_;
  int columns_;
  bool line_open_ = false;
  int last_tenth_ = -1;
  std::string what_;
  std::int64_t started_ = 0;
};

// A read's page events, each page taken one more done, shown on a ReadDisplay as `what`.
class ReadProgress final : public DownloadProgress {
 public:
  ReadProgress(ReadDisplay& display, std::string what)
      : display_(display), what_(std::move(what)) {}
  void OnProgress(const ProgressEvent& event) override {
    if (event.kind == ProgressEvent::Kind::StreamStarted) taken_ = 0;
    if (event.kind != ProgressEvent::Kind::PageSent) return;
    ++taken_;
    display_.Page(what_, taken_ < event.pages ? taken_ : event.pages, event.pages);
  }

 private:
  ReadDisplay& display_;
  std::string what_;
  int taken_ = 0;
};

// "reading the flash: [###...] 64/512 pages  16/128 KiB  10.7 KiB/s  42 s left", fitted into
// `columns` (0: no bar, no fitting). The rate and time left wait for a second of pages: the
// first pages come in before the line's pace shows.
std::string ReadProgressText(const std::string& what, int done, int total, double seconds,
                             int columns);

}  // namespace tilmo::cli
