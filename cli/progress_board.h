// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "cli/line_buffer.h"

namespace tilmo::cli {

// The error stream of several downloads at once. Every line a download writes comes out
// whole, prefixed with its port ("CV02: Error: timeout waiting for ACK"), the port's name and
// the line escaped for the terminal (a name may hold control characters). With `redrawn` (a
// terminal) a block of rows at the bottom holds one bar per calculator, redrawn in place;
// lines go out above it.
class ProgressBoard {
 public:
  // Each row is cut to the terminal's `columns`, one short of them.
  ProgressBoard(std::ostream& err, std::vector<std::string> ports, bool redrawn, int columns = 80);
  ~ProgressBoard() { Close(); }
  ProgressBoard(const ProgressBoard&) = delete;
  ProgressBoard& operator=(const ProgressBoard&) = delete;

  // A line of the download in `row`, prefixed with its port; on a terminal it also becomes
  // the row's text.
  void Line(std::size_t row, const std::string& text);
  // The row's new bar; drawn at once, or with the next draw when one came a moment ago.
  void Redraw(std::size_t row, const std::string& bar);
  // Draws the block as it ends and leaves the cursor below it. Nothing is drawn after this.
  void Close();

 private:
  void DrawBlock();  // with the mutex held

  std::mutex mutex_;
  std::ostream& err_;
  std::vector<std::string> ports_;
  std::vector<std::string> rows_;
  bool redrawn_;
  int columns_;
  bool drawn_ = false;
  bool closed_ = false;
  std::chrono::steady_clock::time_point last_draw_;
};

// The error stream one download writes to: each whole line goes to its row of the board.
class BoardStream final : public std::ostream {
 public:
  BoardStream(ProgressBoard& board, std::size_t row);

 private:
  class Buffer final : public LineBuffer {
   public:
    Buffer(ProgressBoard& board, std::size_t row) : board_(board), row_(row) {}

   protected:
    void Line(const std::string& line) override { board_.Line(row_, line); }

   private:
    ProgressBoard& board_;
    std::size_t row_;
  };
  Buffer buffer_;
};

}  // namespace tilmo::cli
