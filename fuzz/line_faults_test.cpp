// SPDX-License-Identifier: GPL-2.0-or-later
// The faulty line of the host download fuzz target: what the calculator and the host get of the
// host's bytes, fault by fault, and the records that ask for the faults.
#include "fuzz/line_faults.h"

#include <gtest/gtest.h>

namespace tilmo::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = LineFault::Kind;

TEST(FaultyLine, DeliversTheHostsBytesWithTheirFaults) {
  const Bytes sent = {0x10, 0x11, 0x12, 0x13};
  struct Case {
    const char* name;
    std::vector<LineFault> faults;
    Bytes calculator;
    Bytes host;
    std::size_t heard;  // faults that struck: flips of one byte as one, their sum
  };
  const Case cases[] = {
      {"no faults", {}, sent, {}, 0},
      {"a flip", {{Kind::Flip, 0x81, 1}}, {0x10, 0x90, 0x12, 0x13}, {}, 1},
      {"two flips of one byte",
       {{Kind::Flip, 0x81, 2}, {Kind::Flip, 0x01, 2}},
       {0x10, 0x11, 0x92, 0x13},
       {},
       1},
      {"an extra byte ahead of the first",
       {{Kind::Insert, 0xAA, 0}},
       {0xAA, 0x10, 0x11, 0x12, 0x13},
       {},
       1},
      {"a lost byte", {{Kind::Drop, 0, 3}}, {0x10, 0x11, 0x12}, {}, 1},
      {"a stray byte back", {{Kind::Stray, 'Y', 1}}, sent, {'Y'}, 1},
      {"everything at one byte",
       {{Kind::Stray, 1, 2}, {Kind::Insert, 2, 2}, {Kind::Drop, 0, 2}, {Kind::Stray, 3, 2}},
       {0x10, 0x11, 0x02, 0x13},
       {1, 3},
       4},
      {"a fault beyond the stream", {{Kind::Drop, 0, 4}}, sent, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes calculator;
    Bytes host;
    std::vector<LineFault> heard;
    FaultyLine line(c.faults, {[&](std::uint8_t byte) { calculator.push_back(byte); },
                               [&](std::uint8_t byte) { host.push_back(byte); },
                               [&](const LineFault& fault) { heard.push_back(fault); }});
    for (const std::uint8_t byte : sent) line.Carry(byte);
    EXPECT_EQ(calculator, c.calculator);
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(heard.size(), c.heard);
  }
}

TEST(LineFaults, AreReadFromTheRecordsThatEncodeThem) {
  const std::vector<LineFault> faults = {{Kind::Flip, 0x01, 0},
                                         {Kind::Insert, 0xFE, 0},
                                         {Kind::Drop, 0, 257},
                                         {Kind::Stray, 'X', 131584},
                                         {Kind::Flip, 0x80, 131584 + 262143}};
  const Bytes records = EncodeLineFaults(faults);
  EXPECT_EQ(records.size(), 4 * faults.size());
  EXPECT_EQ(ReadLineFaults(records), faults);
  // Byte 0 of a record: the kind in bits 0-1, the gap's top bits in bits 2-3, nothing above;
  // then the value and the gap's low 16 bits.
  EXPECT_EQ(ReadLineFaults(Bytes{0xF6, 0x33, 0x01, 0x02}),
            (std::vector<LineFault>{{Kind::Drop, 0x33, 0x10102}}));
  // A record cut short asks for nothing.
  EXPECT_EQ(ReadLineFaults(Bytes{0x06, 0x33, 0x01}), std::vector<LineFault>{});
}

}  // namespace
}  // namespace tilmo::fuzz
