// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/line_buffer.h"

#include <utility>

namespace tilmo::cli {

// Gathers characters in line_ until a line feed completes them; xsputn sends each one through
// overflow, and TakeRest empties line_ as it returns the text.
std::string LineBuffer::TakeRest() {
  return std::exchange(line_, {});
}

LineBuffer::int_type LineBuffer::overflow(int_type c) {
  // An eof adds no character, and not_eof reports success.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  if (ch == '\n') {
    Line(TakeRest());
  } else {
    line_ += ch;
  }
  return c;
}

std::streamsize LineBuffer::xsputn(const char* text, std::streamsize count) {
  for (std::streamsize i = 0; i < count; ++i) overflow(traits_type::to_int_type(text[i]));
  return count;
}

}  // namespace tilmo::cli
