// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "cli/line_buffer.h"

namespace tilmo::cli {

// A name given by the user or found on the system (a port, a file, a program), as a message,
// a progress row or a list line shows it on a terminal: printable ASCII as it is, every other
// byte as "\xHH" (an escape character reads "\x1b"), so that no name can move the cursor, clear
// the screen or forge a line of its own. Messages are made with the names as they are and
// escaped where they are written; a JSON string keeps the name and escapes it by JSON's rules.
std::string EscapedText(std::string_view text);

// A stream of message lines for a terminal: each line goes on to `out` escaped as above, with
// its line feed, as soon as it is whole; what is left of a last line goes when this does.
class EscapedLines : public std::ostream {
 public:
  explicit EscapedLines(std::ostream& out);
  ~EscapedLines() override;
  EscapedLines(const EscapedLines&) = delete;
  EscapedLines& operator=(const EscapedLines&) = delete;

 private:
  class Buffer final : public LineBuffer {
   public:
    explicit Buffer(std::ostream& out) : out_(out) {}
    void Finish();

   protected:
    void Line(const std::string& line) override;

   private:
    std::ostream& out_;
  };
  Buffer buffer_;
};

}  // namespace tilmo::cli
