// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/escaped_text.h"

namespace tilmo::cli {

std::string EscapedText(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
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
  rdbuf(&buffer_);
}

EscapedLines::~EscapedLines() {
  buffer_.Finish();
}

void EscapedLines::Buffer::Finish() {
  if (line_.empty()) return;
  out_ << EscapedText(line_) << std::flush;
  line_.clear();
}

EscapedLines::Buffer::int_type EscapedLines::Buffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  if (ch == '\n') {
    out_ << EscapedText(line_) << '\n' << std::flush;
    line_.clear();
  } else {
    line_ += ch;
  }
  return c;
}

std::streamsize EscapedLines::Buffer::xsputn(const char* text, std::streamsize count) {
  for (std::streamsize i = 0; i < count; ++i) overflow(traits_type::to_int_type(text[i]));
  return count;
}

}  // namespace tilmo::cli
