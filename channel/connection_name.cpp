// SPDX-License-Identifier: GPL-2.0-or-later
#include "channel/connection_name.h"

#include <algorithm>

namespace tilmo {

namespace {

// Byte by byte, so that the user's locale cannot change which kind a name is.
char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
bool IsDecimal(char c) {
  return c >= '0' && c <= '9';
}
bool IsHex(char c) {
  const char upper = UpperAscii(c);
  return IsDecimal(c) || (upper >= 'A' && upper <= 'F');
}
bool IsPrintableAscii(char c) {
  return c >= 0x20 && c <= 0x7e;
}

// One or two characters that read whole as an integer: digits; a blank or sign and one digit;
// a hex prefix and one hex digit.
bool IsShortInteger(std::string_view text) {
  if (text.size() == 1) return IsDecimal(text[0]);
  if (text.size() != 2) return false;
  const char lead = text[0];
  const char digit = text[1];
  if (IsDecimal(lead)) return IsDecimal(digit);
  if (lead == ' ' || lead == '+' || lead == '-') return IsDecimal(digit);
  if (lead == '$' || lead == 'x' || lead == 'X') return IsHex(digit);
  return false;
}

bool HoldsComInAnyCase(std::string_view name) {
  constexpr std::string_view kCom = "COM";
  return std::search(name.begin(), name.end(), kCom.begin(), kCom.end(),
                     [](char a, char b) { return UpperAscii(a) == b; }) != name.end();
}

}  // namespace

bool IsListableName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), IsPrintableAscii);
}

bool IsPlainPipeName(std::string_view name) {
  return IsListableName(name) && name.find('/') == std::string_view::npos &&
         name.find("..") == std::string_view::npos;
}

bool IsEmulatorPipeName(std::string_view name) {
  if (name.size() < 3 || !IsPlainPipeName(name)) return false;
  if (UpperAscii(name[0]) != 'C' || UpperAscii(name[1]) != 'V') return false;
  return IsShortInteger(name.substr(2, 2));
}

ConnectionKind ConnectionKindOf(std::string_view name) {
  if (IsEmulatorPipeName(name)) return ConnectionKind::Pipe;
  // Linux names its serial ports by device path (/dev/ttyUSB0), which holds no "com".
  if (HoldsComInAnyCase(name) || name.starts_with('/')) return ConnectionKind::Serial;
  return ConnectionKind::Pipe;
}

bool LessIgnoringCase(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return UpperAscii(x) < UpperAscii(y); });
}

}  // namespace tilmo
