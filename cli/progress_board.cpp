// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/progress_board.h"

#include "cli/escaped_text.h"
#include "cli/progress_line.h"

namespace tilmo::cli {

namespace {

using namespace std::chrono_literals;

// A page event comes some 40 times a second per calculator; the eye needs far fewer draws.
constexpr auto kDrawInterval = 100ms;

std::vector<std::string> Escaped(std::vector<std::string> names) {
  for (std::string& name : names) name = EscapedText(name);
  return names;
}

}  // namespace

ProgressBoard::ProgressBoard(std::ostream& err, std::vector<std::string> ports, bool redrawn,
                             int columns)
    : err_(err),
      ports_(Escaped(std::move(ports))),
      rows_(ports_.size(), "connecting"),
      redrawn_(redrawn),
      columns_(columns) {
  if (!redrawn_) return;
  const std::lock_guard lock(mutex_);
  DrawBlock();
}

void ProgressBoard::DrawBlock() {
  std::string text;
  // Back to the top of the block, which ends with the cursor on the line below it.
  if (drawn_) text = "\x1b[" + std::to_string(rows_.size()) + "A";
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    // A row that wrapped would throw the block's cursor moves off by a line.
    text += "\r" + FittedText(ports_[row] + ": " + rows_[row], columns_) + "\x1b[K\n";
  }
  err_ << text << std::flush;
  drawn_ = true;
  last_draw_ = std::chrono::steady_clock::now();
}

void ProgressBoard::Line(std::size_t row, const std::string& text) {
  const std::lock_guard lock(mutex_);
  if (closed_) return;
  // A message may name a port or a file.
  const std::string shown = EscapedText(text);
  const std::string line = ports_[row] + ": " + shown + "\n";
  if (!redrawn_) {
    err_ << line << std::flush;
    return;
  }
  rows_[row] = shown;
  // The line takes the block's place, and the block comes back under it.
  err_ << "\x1b[" << rows_.size() << "A\r\x1b[J" << line;
  drawn_ = false;
  DrawBlock();
}

void ProgressBoard::Redraw(std::size_t row, const std::string& bar) {
  const std::lock_guard lock(mutex_);
  if (closed_ || !redrawn_) return;
  rows_[row] = bar;
  if (std::chrono::steady_clock::now() - last_draw_ >= kDrawInterval) DrawBlock();
}

void ProgressBoard::Close() {
  const std::lock_guard lock(mutex_);
  if (closed_) return;
  if (redrawn_) DrawBlock();
  closed_ = true;
}

BoardStream::BoardStream(ProgressBoard& board, std::size_t row)
    : std::ostream(nullptr), buffer_(board, row) {
  rdbuf(&buffer_);
}

}  // namespace tilmo::cli
