// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "cli/json_lines.h"
#include "protocol/progress.h"

namespace tilmo::cli {

// A read of the flash as it goes: a redrawn line with the time left on a terminal, a line per
// eighth when the error stream is not one, a JSON object per page in JSON mode, or nothing.
class ReadDisplay {
 public:
  enum class Style { Bar, Lines, Json, None };
  ReadDisplay(std::ostream& err, Style style, JsonLines* json, std::string port)
      : err_(err), style_(style), json_(json), port_(std::move(port)) {}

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
  bool line_open_ = false;
  int last_eighth_ = -1;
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

// "1:05 left" from the pages done and the time they took; empty until a second's pages give
// something to go by.
std::string TimeLeftText(int done, int total, double seconds_so_far);

}  // namespace tilmo::cli
