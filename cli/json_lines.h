// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

namespace tilmo::cli {

// `text` as a JSON string, quotes included. Port and file names are bytes, not always UTF-8:
// valid UTF-8 goes through as it is, every other byte above 0x7F reads as the character of
// that number (\u00XX), so that the line always parses.
std::string JsonString(std::string_view text);

// One JSON object, built field by field in the order given.
class JsonObject {
 public:
  JsonObject& Text(std::string_view name, std::string_view value);
  JsonObject& Integer(std::string_view name, long long value);
  JsonObject& Decimal(std::string_view name, double value);
  JsonObject& Bool(std::string_view name, bool value);
  JsonObject& Null(std::string_view name);
  std::string Line() const { return "{" + fields_ + "}"; }

 private:
  JsonObject& Raw(std::string_view name, std::string_view value);
  std::string fields_;
};

// Standard output in the client's JSON mode: one object a line, each written whole, from
// whichever download's thread.
class JsonLines {
 public:
  explicit JsonLines(std::ostream& out) : out_(out) {}
  void Write(const JsonObject& object);

 private:
  std::mutex mutex_;
  std::ostream& out_;
};

}  // namespace tilmo::cli
