// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/json_lines.h"

#include <cstdint>
#include <cstdio>

namespace tilmo::cli {

namespace {

// Builds JSON text and writes it out a line at a time. JsonObject's typed setters turn each value
// into JSON and hand it to Raw, which appends it to fields_; JsonString does the quoting for names
// and text, with Utf8Length deciding which high bytes pass unchanged. JsonLines::Write then puts
// the finished object on the shared stream under its mutex.
std::string Escaped(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "\\u%04x", value);
  return text;
}

// The length of the valid UTF-8 sequence that starts `text`, or 0.
std::size_t Utf8Length(std::string_view text) {
  // Reads the first byte unconditionally, so text must not be empty.
  const auto byte = [&text](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  std::size_t length = 0;
  std::uint32_t point = 0;
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    point = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    point = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    point = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) return 0;
    // Each continuation byte adds six bits: C3 A9 gives 0x03, then 0x03 << 6 | 0x29 = 0xE9.
    point = (point << 6) | (byte(i) & 0x3Fu);
  }
  // No overlong forms, no surrogates, nothing past U+10FFFF.
  const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // E0 80 80 decodes to 0, below the 0x800 that three bytes need, so it is rejected.
  if (point < smallest[length] || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) {
    return 0;
  }
  return length;
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string json = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte >= 0x80) {
      const std::size_t length = Utf8Length(text.substr(i));
      if (length == 0) {
        // Only this one byte is consumed, so a valid sequence starting at the next byte is still
        // recognised.
        json += Escaped(byte);
        ++i;
      } else {
        json += text.substr(i, length);
        i += length;
      }
      continue;
    }
    switch (byte) {
      case '"':
        json += "\\\"";
        break;
      case '\\':
        json += "\\\\";
        break;
      case '\n':
        json += "\\n";
        break;
      case '\r':
        json += "\\r";
        break;
      case '\t':
        json += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          json += Escaped(byte);
        } else {
          json += static_cast<char>(byte);
        }
    }
    ++i;
  }
  return json + "\"";
}

// The value goes in unescaped, so it must already be JSON; only the name is quoted here.
JsonObject& JsonObject::Raw(std::string_view name, std::string_view value) {
  if (!fields_.empty()) fields_ += ',';
  fields_ += JsonString(name);
  fields_ += ':';
  fields_ += value;
  return *this;
}

JsonObject& JsonObject::Text(std::string_view name, std::string_view value) {
  return Raw(name, JsonString(value));
}

JsonObject& JsonObject::Integer(std::string_view name, long long value) {
  return Raw(name, std::to_string(value));
}

JsonObject& JsonObject::Decimal(std::string_view name, double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return Raw(name, text);
}

JsonObject& JsonObject::Bool(std::string_view name, bool value) {
  return Raw(name, value ? "true" : "false");
}

JsonObject& JsonObject::Null(std::string_view name) {
  return Raw(name, "null");
}

void JsonLines::Write(const JsonObject& object) {
  // One hold of the lock covers text, line feed and flush, so lines from different threads cannot
  // mix.
  const std::lock_guard lock(mutex_);
  out_ << object.Line() << '\n' << std::flush;
}

}  // namespace tilmo::cli
