// SPDX-License-Identifier: GPL-2.0-or-later
#include "channel/connection_name.h"

#include <gtest/gtest.h>

#include <string>

namespace tilmo {
namespace {

using Kind = ConnectionKind;

// listed: the emulator-pipe rule of the connection list. opens: the pipe kind would look the
// name up in the emulator directory at all.
TEST(ConnectionName, EveryNameOpensAsTheKindItIsListedAs) {
  const struct {
    // A std::string, because the row built with length 6 holds a NUL; as a C string it would end
    // at "CV12", a name that is listed.
    std::string name;
    Kind kind;
    // In these rows each listed name also opens as a pipe, but not the reverse: "CV1x" fails the
    // two-character rule, yet the pipe kind would still look it up.
    bool listed;
    bool opens_as_pipe;
  } cases[] = {
      {"COM3", Kind::Serial, false, false},
      {"com12", Kind::Serial, false, false},
      {"xComy", Kind::Serial, false, false},
      {"TelecomLink", Kind::Serial, false, false},
      {"/dev/ttyUSB0", Kind::Serial, false, false},
      {"/tmp/CV01", Kind::Serial, false, false},
      {"CVcom", Kind::Serial, false, false},  // "co" is no integer, so "com" decides
      {"CV01", Kind::Pipe, true, true},
      {"cv7", Kind::Pipe, true, true},
      {"CV 3", Kind::Pipe, true, true},
      {"CVx9", Kind::Pipe, true, true},
      {"CV01-compat", Kind::Pipe, true, true},  // listed as a pipe, so opened as one
      {"CV12rest", Kind::Pipe, true, true},
      {"CV1x", Kind::Pipe, false, true},
      {"CVab", Kind::Pipe, false, true},
      {"ABC12", Kind::Pipe, false, true},
      {"", Kind::Pipe, false, false},
      {"CV12\nx", Kind::Pipe, false, false},  // one name, never two lines of a listing
      {"CV12\x1b[2J", Kind::Pipe, false, false},
      {"CV12\x7f", Kind::Pipe, false, false},
      {"CV12\xc3\xa9", Kind::Pipe, false, false},
      {std::string("CV12\0x", 6), Kind::Pipe, false, false},
      {"CV12..x", Kind::Pipe, false, false},
      {"..", Kind::Pipe, false, false},
      {"CV12/x", Kind::Pipe, false, false},
      {"CV12/../com", Kind::Serial, false, false},
  };
  for (const auto& c : cases) {
    // "com" in either case makes a name serial unless the pipe rule lists it. "CV12/../com" has
    // its two digits but is not listed, so its "com" decides.
    EXPECT_EQ(ConnectionKindOf(c.name), c.kind) << c.name;
    EXPECT_EQ(IsEmulatorPipeName(c.name), c.listed) << c.name;
    // The kind is tested first, so a serial name such as "COM3" gives false whatever
    // IsPlainPipeName says of it.
    EXPECT_EQ(c.kind == Kind::Pipe && IsPlainPipeName(c.name), c.opens_as_pipe) << c.name;
  }
}

// At most two characters after "CV" are read, and together they must form a number: spaces may
// lead, then a sign or a hex prefix "x" or "$". "CV12rest" reads "12" and passes, "CV1a" reads
// "1a" and fails, and "CV0x" fails for want of a digit after the prefix.
TEST(ConnectionName, ThePipeRuleReadsOneOrTwoCharactersAsAnInteger) {
  const struct {
    const char* name;
    bool listed;
  } cases[] = {
      {"CV01", true},  {"cv7", true},   {"CV 3", true},  {"CVx9", true},     {"CVXf", true},
      {"CV$A", true},  {"Cv+1", true},  {"cV-2", true},  {"CV12rest", true}, {"CV", false},
      {"C", false},    {"CV1a", false}, {"CVab", false}, {"ABC12", false},   {"CV ", false},
      {"CV+", false},  {"CV  ", false}, {"CV1 ", false}, {"CV0x", false},    {"CVxg", false},
      {"CV-x", false}, {"CV$", false},  {"XV01", false}, {"CV+a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsEmulatorPipeName(c.name), c.listed) << c.name;
}

// A space inside a name is allowed; control characters, bytes beyond ASCII and the empty name are
// not.
TEST(ConnectionName, OnlyPrintableAsciiIsListable) {
  EXPECT_TRUE(IsListableName("/dev/ttyUSB0"));
  EXPECT_TRUE(IsListableName("CV 3"));
  EXPECT_FALSE(IsListableName(""));
  EXPECT_FALSE(IsListableName("/dev/tty\nUSB0"));
  EXPECT_FALSE(IsListableName("/dev/tty\tS0"));
  EXPECT_FALSE(IsListableName("/dev/tty\xe2\x80\xae"));
}

}  // namespace
}  // namespace tilmo
