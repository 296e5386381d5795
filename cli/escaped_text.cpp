// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/escaped_text.h"

namespace tilmo::cli {

// Turns bytes into printable ASCII, either a whole string at once or line by line through a stream
// whose buffer escapes a finished line and flushes it.
std::string EscapedText(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    // Unsigned, so that 0xe9 stays 233 and its shifted half is a valid index: 14, then 9, gives
    // "\xe9".
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte <= 0x7e) {
      shown += c;
    } else {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0x0f];
    }
  }
  return shown;
}

EscapedLines::EscapedLines(std::ostream& out) : std::ostream(nullptr), buffer_(out) {
  // Set here and not in the initializer list, because the base is constructed before buffer_.
  rdbuf(&buffer_);
}

EscapedLines::~EscapedLines() {
  buffer_.Finish();
}

void EscapedLines::Buffer::Finish() {
  const std::string rest = TakeRest();
  if (!rest.empty()) out_ << EscapedText(rest) << std::flush;
}

void EscapedLines::Buffer::Line(const std::string& line) {
  out_ << EscapedText(line) << '\n' << std::flush;
}

}  // namespace tilmo::cli
