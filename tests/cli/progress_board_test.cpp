// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/progress_board.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace tilmo::cli {
namespace {

// What a terminal shows after `text`: the board's few control sequences played onto a screen
// of lines (carriage return, line feed, cursor up, erase to the end of the line or screen).
std::vector<std::string> Screen(const std::string& text) {
  std::vector<std::string> screen(1);
  std::size_t row = 0, column = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      if (++row == screen.size()) screen.emplace_back();
      column = 0;
    } else if (c == '\x1b') {
      const std::size_t end = text.find_first_of("AKJ", i);
      const std::string count = text.substr(i + 2, end - i - 2);
      if (text[end] == 'A') row -= count.empty() ? 1 : std::stoul(count);
      if (text[end] == 'K' || text[end] == 'J') screen[row].resize(column);
      if (text[end] == 'J') screen.resize(row + 1);
      i = end;
    } else {
      std::string& line = screen[row];
      if (line.size() <= column) line.resize(column + 1, ' ');
      line[column++] = c;
    }
  }
  if (screen.back().empty()) screen.pop_back();
  return screen;
}

// Rows are cut one short of the terminal's width, whatever it is.
TEST(ProgressBoard, OnATerminalOneRowPerPortUnderTheLines) {
  for (const int columns : {80, 40, 132}) {
    std::ostringstream err;
    {
      ProgressBoard board(err, {"CV01", "/dev/ttyUSB0"}, true, columns);
      BoardStream second(board, 1);
      board.Redraw(0, "1/512 pages");
      second << "Error: timeout waiting for ACK\n";
      board.Redraw(0, "512/512 pages");
      board.Redraw(1, std::string(200, '#'));
      board.Close();
    }
    const std::vector<std::string> expected = {
        "/dev/ttyUSB0: Error: timeout waiting for ACK",
        "CV01: 512/512 pages",
        "/dev/ttyUSB0: " + std::string(static_cast<std::size_t>(columns - 1 - 14), '#'),
    };
    EXPECT_EQ(Screen(err.str()), expected) << err.str();
  }
}

TEST(ProgressBoard, ElsewhereWholeLinesWithTheirPortAndNoBars) {
  std::ostringstream err;
  ProgressBoard board(err, {"CV01", "CV02"}, false);
  BoardStream first(board, 0), second(board, 1);
  first << "51/512 ";
  second << "Error: timeout waiting for ACK\n";
  first << "pages\n";
  board.Redraw(0, "52/512 pages");
  board.Close();
  first << "after the end\n";
  EXPECT_EQ(err.str(), "CV02: Error: timeout waiting for ACK\nCV01: 51/512 pages\n");
}

// A port's name is its row's and its lines' label, escaped: the board's own cursor moves are
// the only control sequences on the terminal.
TEST(ProgressBoard, APortNameWithControlCharactersIsShownEscaped) {
  std::ostringstream err;
  {
    ProgressBoard board(err, {"CV9\x1b[2J", "CV02"}, true);
    BoardStream first(board, 0);
    first << "error: Error, cound not connect to calculator\n";
    board.Close();
  }
  const std::vector<std::string> expected = {
      "CV9\\x1b[2J: error: Error, cound not connect to calculator",
      "CV9\\x1b[2J: error: Error, cound not connect to calculator", "CV02: connecting"};
  EXPECT_EQ(Screen(err.str()), expected) << err.str();
  EXPECT_EQ(err.str().find("\x1b[2J"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace tilmo::cli
