// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/fault.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "sim/cksum.h"
#include "sim/random_faults.h"

namespace tilmo::sim::test {
namespace {

// Checks the fault forms that a simulated serial line is told to inject, from their text to their
// random drawing. ParseFault turns a text into a Fault or nothing, and FaultText writes it back;
// most tests here lean on that round trip, so a drawn fault can be replayed from its printed text.
// FaultPlan holds parsed faults and uses up their counts as they strike. RandomFaults yields the
// faults of one session per Next call, from a seed and optional mode flags, so results depend on
// the order and number of calls. A last concern is PosixCksum, held against known sums.
TEST(FaultForms, ParseWithTheirDefaultsAndRefuseMalformedOnes) {
  struct Case {
    const char* text;
    // An empty optional means the text must be refused, so valid and malformed forms share one
    // table and one comparison.
    std::optional<Fault> fault;
  };
  // Faults are filled by position: kind, index, offset, count, value, then a flag; members left
  // out keep their defaults. "drop-byte:5:10:2" gives index 5, offset 10, count 2, while the last
  // part of "flip-byte:511:256:01" is a hex value and the count stays 1. A run of bytes must fit
  // the frame: offset 0 with count 257 is taken, 200 with 69 reaches 269 and is refused.
  const Case cases[] = {
      {"silent-monitor", Fault{FaultKind::SilentMonitor, 0, 0, 1}},
      {"noise:40", Fault{FaultKind::Noise, 0, 0, 40}},
      {"short-read", Fault{FaultKind::ShortRead, 0, 0, 3}},
      {"short-read:0", Fault{FaultKind::ShortRead, 0, 0, 0}},
      {"nak-block:2", Fault{FaultKind::NakBlock, 2, 0, 1}},
      {"nak-block:2:1000", Fault{FaultKind::NakBlock, 2, 0, 1000}},
      {"bad-checksum:7", Fault{FaultKind::BadChecksum, 7, 0, 1}},
      {"drop-byte:5:256", Fault{FaultKind::DropByte, 5, 256, 1}},
      {"drop-byte:5:10:2", Fault{FaultKind::DropByte, 5, 10, 2}},
      {"drop-byte:5:0:257", Fault{FaultKind::DropByte, 5, 0, 257}},
      {"extra-byte:100:0", Fault{FaultKind::ExtraByte, 100, 0, 1, 0xFF}},
      {"extra-byte:509:256:3c", Fault{FaultKind::ExtraByte, 509, 256, 1, 0x3C}},
      {"extra-byte:7:9:A", Fault{FaultKind::ExtraByte, 7, 9, 1, 0x0A}},
      {"stray-reply:100", Fault{FaultKind::StrayReply, 100, 0, 1, 0xFF}},
      {"stray-reply:100:58", Fault{FaultKind::StrayReply, 100, 0, 1, 0x58}},
      {"stray-reply:100:59", Fault{FaultKind::StrayReply, 100, 0, 1, 0x59}},
      {"stray-reply:3:0", Fault{FaultKind::StrayReply, 3, 0, 1, 0x00}},
      {"flip-byte:255:10", Fault{FaultKind::FlipByte, 255, 10, 1, 0xFF}},
      {"flip-byte:511:256:01", Fault{FaultKind::FlipByte, 511, 256, 1, 0x01}},
      {"hangup-after-page:100", Fault{FaultKind::HangupAfterPage, 100, 0, 1}},
      {"hangup-at:monitor", Fault{FaultKind::HangupAt, 0, 0, 1}},
      {"hangup-at:go", Fault{FaultKind::HangupAt, 3, 0, 1}},
      {"hangup-in-page:511", Fault{FaultKind::HangupInPage, 511, 128, 1}},
      {"hangup-in-page:7:256", Fault{FaultKind::HangupInPage, 7, 256, 1}},
      {"trickle:500", Fault{FaultKind::Trickle, 0, 0, 500}},
      {"read-short:0", Fault{FaultKind::ReadShort, 0, 0, 1, 3}},
      {"read-short:7:0", Fault{FaultKind::ReadShort, 7, 0, 1, 0}},
      {"read-flip:3", Fault{FaultKind::ReadFlip, 3, 0, 1, 0}},
      {"read-flip:3:always", Fault{FaultKind::ReadFlip, 3, 0, 1, 0, true}},
      {"read-silent:32767", Fault{FaultKind::ReadSilent, 32767, 0, 1}},
      {"read-hangup:5", Fault{FaultKind::ReadHangup, 5, 0, 1}},
      {"garble-reply:511", Fault{FaultKind::GarbleReply, 511, 0, 1, 0x01}},
      {"garble-reply:0:ff", Fault{FaultKind::GarbleReply, 0, 0, 1, 0xFF}},
      {"garble-reply", std::nullopt},
      {"garble-reply:3:0", std::nullopt},  // garbles nothing
      {"garble-reply:3:100", std::nullopt},
      {"garble-reply:-1", std::nullopt},
      {"garble-reply:3:1:1", std::nullopt},
      {"close-in-page:511:100", Fault{FaultKind::CloseInPage, 511, 100, 1}},
      {"close-in-page:0:0", Fault{FaultKind::CloseInPage, 0, 0, 1}},
      {"close-in-page:3:267", Fault{FaultKind::CloseInPage, 3, 267, 1}},
      {"close-in-page:3:268", std::nullopt},
      {"close-in-page:3", std::nullopt},
      {"close-in-page:3:1:1", std::nullopt},
      {"hold-reply:512:1500", Fault{FaultKind::HoldReply, 512, 0, 1, 1500}},
      {"hold-reply:0:60000", Fault{FaultKind::HoldReply, 0, 0, 1, 60000}},
      {"hold-reply:3", std::nullopt},
      {"hold-reply:3:0", std::nullopt},
      {"hold-reply:3:60001", std::nullopt},
      {"flip-at:0", Fault{FaultKind::FlipAt, 0, 0, 1, 0xFF}},
      {"flip-at:137779:01", Fault{FaultKind::FlipAt, 0, 137779, 1, 0x01}},
      {"flip-at", std::nullopt},
      {"flip-at:5:0", std::nullopt},  // flips nothing
      {"flip-at:5:1ff", std::nullopt},
      {"flip-at:5:1:1", std::nullopt},
      {"drop-at:26", Fault{FaultKind::DropAt, 0, 26, 1}},
      {"drop-at:26:300", Fault{FaultKind::DropAt, 0, 26, 300}},
      {"drop-at:2147483646", Fault{FaultKind::DropAt, 0, 2147483646, 1}},
      {"drop-at:2147483646:2", std::nullopt},  // past the last number
      {"drop-at:26:0", std::nullopt},
      {"drop-at:-1", std::nullopt},
      {"extra-at:13", Fault{FaultKind::ExtraAt, 0, 13, 1, 0xFF}},
      {"extra-at:13:00", Fault{FaultKind::ExtraAt, 0, 13, 1, 0x00}},
      {"extra-at:13:100", std::nullopt},
      {"extra-at:x", std::nullopt},
      {"hangup-at-byte:295", Fault{FaultKind::HangupAtByte, 0, 295, 1}},
      {"hangup-at-byte:monitor", std::nullopt},
      {"hangup-at-byte:1:2", std::nullopt},
      {"hangup-at:295", std::nullopt},  // a stage, not a byte
      {"close-at:0", Fault{FaultKind::CloseAt, 0, 0, 1}},
      {"close-at:564", Fault{FaultKind::CloseAt, 0, 564, 1}},
      {"close-at", std::nullopt},
      {"close-at:1:2", std::nullopt},
      {"read-short", std::nullopt},
      {"read-short:1:4", std::nullopt},  // a whole word is no fault
      {"read-short:1:-1", std::nullopt},
      {"read-flip:always", std::nullopt},
      {"read-flip:1:ALWAYS", std::nullopt},
      {"read-flip:1:2", std::nullopt},
      {"read-flip:1:always:always", std::nullopt},
      {"read-silent", std::nullopt},
      {"read-hangup:x", std::nullopt},
      {"hangup-at:", std::nullopt},
      {"hangup-at", std::nullopt},
      {"hangup-at:Monitor", std::nullopt},
      {"hangup-at:1", std::nullopt},
      {"hangup-in-page:7:268", std::nullopt},
      {"trickle:0", std::nullopt},
      {"drop-byte:5:268", std::nullopt},
      {"drop-byte:5", std::nullopt},
      {"drop-byte:5:10:0", std::nullopt},
      {"drop-byte:5:200:69", std::nullopt},  // past the frame
      {"drop-byte:5:1:2:3", std::nullopt},
      {"extra-byte:5", std::nullopt},
      {"extra-byte:5:268", std::nullopt},
      {"extra-byte:5:1:100", std::nullopt},  // more than a byte
      {"extra-byte:5:1:0x3c", std::nullopt},
      {"extra-byte:5:1:-1", std::nullopt},
      {"extra-byte:5:1:", std::nullopt},
      {"stray-reply", std::nullopt},
      {"stray-reply:1:g", std::nullopt},
      {"stray-reply:1:59:1", std::nullopt},
      {"flip-byte:5:1:0", std::nullopt},  // flips nothing
      {"flip-byte:5:1:1ff", std::nullopt},
      {"flip-byte:a:1", std::nullopt},
      {"noise", std::nullopt},
      {"noise:", std::nullopt},
      {"noise:-1", std::nullopt},
      {"noise:4x", std::nullopt},
      {"no-c:1", std::nullopt},
      {"nak-block:1:2:3", std::nullopt},
      {"hangup", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseFault(c.text), c.fault) << c.text;
    if (c.fault) {
      // The written text may differ from the one in the table, since defaults can be spelled out
      // or left out, so the faults are compared and not the strings. Refused forms have no fault
      // to write and are skipped.
      EXPECT_EQ(ParseFault(FaultText(*c.fault)), c.fault) << c.text;
    }
  }
}

TEST(FaultPlan, CountedFaultsAreUsedUp) {
  // The results are dereferenced unchecked, so these texts must be valid forms. The third number
  // means different things by kind: in "drop-byte:2:9:3" it is a count of three, in
  // "flip-byte:4:9:40" the hex mask 0x40 with a count of one.
  FaultPlan plan({*ParseFault("bad-checksum:3:2"), *ParseFault("drop-byte:1:9"),
                  *ParseFault("drop-byte:2:9:3"), *ParseFault("flip-byte:4:9:40")});
  // A query for another page must not use up the fault: both of its two strikes are still there
  // for page 3 afterwards.
  EXPECT_FALSE(plan.Strike(FaultKind::BadChecksum, 2));
  EXPECT_TRUE(plan.Strike(FaultKind::BadChecksum, 3));
  EXPECT_TRUE(plan.Strike(FaultKind::BadChecksum, 3));
  EXPECT_FALSE(plan.Strike(FaultKind::BadChecksum, 3));
  // The offset has to match as well as the page, and a miss at 8 leaves the single strike for 9.
  EXPECT_FALSE(plan.Strike(FaultKind::DropByte, 1, 8));
  EXPECT_TRUE(plan.Strike(FaultKind::DropByte, 1, 9));
  EXPECT_FALSE(plan.Strike(FaultKind::DropByte, 1, 9));
  // Several bytes in a row: each use strikes the byte after the last.
  EXPECT_TRUE(plan.StrikeInRow(FaultKind::DropByte, 2, 9));
  // Offset 9 was struck by the call before, so the run now waits for 10 and a repeat of 9 misses
  // without spending a use.
  EXPECT_FALSE(plan.StrikeInRow(FaultKind::DropByte, 2, 9));
  EXPECT_TRUE(plan.StrikeInRow(FaultKind::DropByte, 2, 10));
  EXPECT_TRUE(plan.StrikeInRow(FaultKind::DropByte, 2, 11));
  // The count of three went on offsets 9, 10 and 11, so the run ends before 12.
  EXPECT_FALSE(plan.StrikeInRow(FaultKind::DropByte, 2, 12));
  // StrikeValue reports a miss as an empty optional, which keeps it apart from a strike whose
  // value is 0.
  EXPECT_EQ(plan.StrikeValue(FaultKind::FlipByte, 4, 8), std::nullopt);
  EXPECT_EQ(plan.StrikeValue(FaultKind::FlipByte, 4, 9), 0x40);
  EXPECT_EQ(plan.StrikeValue(FaultKind::FlipByte, 4, 9), std::nullopt);
}

TEST(RandomFaults, ASeedGivesOneSequenceOfValidFormsCoveringThemAll) {
  // Two generators share a seed and must agree; the third has another seed and must part from
  // them. All three are advanced once per session to stay in step.
  RandomFaults first(42);
  RandomFaults again(42);
  RandomFaults other(43);
  std::vector<std::string> drawn;
  std::vector<std::string> redrawn;
  std::vector<std::string> other_drawn;
  std::map<FaultKind, int> kinds;
  std::map<int, int> strays;
  int several_lost = 0;
  int clean = 0;
  for (int session = 0; session < 2000; ++session) {
    const std::vector<Fault> faults = first.Next();
    // Without the extra modes a session has at most one fault. The code below relies on this when
    // it keeps a single text per session and looks at element 0 of the other draws.
    ASSERT_LE(faults.size(), 1u);
    if (faults.empty()) ++clean;
    std::string text;
    for (const Fault& fault : faults) {
      text = FaultText(fault);
      EXPECT_EQ(ParseFault(text), fault) << text;  // what the summary shows can be replayed
      ++kinds[fault.kind];
      // For these kinds the index is a page, and 511 is the last of 512. Index 512, the stretch
      // after the last page, belongs to the mode that draws every form.
      if (fault.kind == FaultKind::DropByte || fault.kind == FaultKind::BadChecksum ||
          fault.kind == FaultKind::HangupInPage || fault.kind == FaultKind::HangupAfterPage ||
          fault.kind == FaultKind::FlipByte || fault.kind == FaultKind::ExtraByte) {
        EXPECT_LE(fault.index, 511) << text;
      }
      // Only what the host can see: no more lost bytes in the last page than its two probes
      // make up for.
      if (fault.kind == FaultKind::StrayReply) {
        EXPECT_LE(fault.index, 510) << text;
      }
      if (fault.kind == FaultKind::DropByte && fault.index == 511) {
        EXPECT_LE(fault.count, 2) << text;
      }
      if (fault.kind == FaultKind::DropByte && fault.count > 1) ++several_lost;
      if (fault.kind == FaultKind::StrayReply) ++strays[fault.value];
    }
    // A clean session is recorded as an empty string, so the lists keep one entry per session and
    // compare position by position.
    drawn.push_back(text);
    const auto replay = again.Next();
    redrawn.push_back(replay.empty() ? "" : FaultText(replay[0]));
    const auto elsewhere = other.Next();
    other_drawn.push_back(elsewhere.empty() ? "" : FaultText(elsewhere[0]));
  }
  EXPECT_EQ(drawn, redrawn);
  // One differing session is enough here; two seeds may well agree on some, clean ones above all.
  EXPECT_NE(drawn, other_drawn);
  EXPECT_GT(clean, 200);
  for (const FaultKind kind :
       {FaultKind::SilentMonitor, FaultKind::Noise, FaultKind::ShortRead, FaultKind::NoC,
        FaultKind::NakBlock, FaultKind::SilentBlock, FaultKind::NakEot, FaultKind::SilentEot,
        FaultKind::SilentAfterGo, FaultKind::BadChecksum, FaultKind::DropByte,
        FaultKind::HangupAfterPage, FaultKind::HangupAt, FaultKind::HangupInPage,
        FaultKind::ExtraByte, FaultKind::StrayReply, FaultKind::FlipByte}) {
    // Indexing the map adds a zero for a kind that was never drawn, so a missing kind fails the
    // check and is named by its form.
    EXPECT_GT(kinds[kind], 0) << FaultText(Fault{kind});
  }
  EXPECT_GT(several_lost, 0);
  EXPECT_GT(strays[0x58], 0);  // a stray "X"
  EXPECT_GT(strays[0x59], 0);  // a stray "Y"
  // All clean sessions together add just one entry, the empty string, to this set. The bound shows
  // that the numbers in the forms vary too, since there are far fewer kinds than 500.
  const std::set<std::string> distinct(drawn.begin(), drawn.end());
  EXPECT_GT(distinct.size(), 500u);
}

// The soaks replay fixed seeds: their draws stay as they were.
TEST(RandomFaults, TheSoaksSeedsDrawAsBefore) {
  // Takes a generator and writes out its first twelve sessions. Two faults in one session are
  // joined by a space, and a clean session stays an empty string.
  const auto first = [](RandomFaults faults) {
    std::vector<std::string> drawn;
    for (int session = 0; session < 12; ++session) {
      const std::vector<Fault> next = faults.Next();
      std::string text;
      for (const Fault& fault : next) text += (text.empty() ? "" : " ") + FaultText(fault);
      drawn.push_back(text);
    }
    return drawn;
  };
  // The exact texts are pinned, so a change to the order or number of random draws that reaches
  // these twelve sessions fails here, even if the new faults are just as valid.
  EXPECT_EQ(first(RandomFaults(20240611)),
            (std::vector<std::string>{"silent-after-go", "bad-checksum:511:6", "", "", "", "",
                                      "hangup-after-page:288", "", "", "", "hangup-after-page:483",
                                      "stray-reply:269:80"}));
  // The second argument turns on every form. It shows in index 512 and in the sixth session, where
  // one page gets two flips with the same mask, 08.
  EXPECT_EQ(
      first(RandomFaults(20261217, true)),
      (std::vector<std::string>{
          "extra-byte:232:60:20", "flip-byte:511:129:1f", "", "flip-byte:512:3:e0", "",
          "flip-byte:152:244:08 flip-byte:152:249:08", "nak-block:3:2", "hangup-in-page:511:28",
          "hangup-at:monitor", "stray-reply:332:8c", "nak-block:2:1", "drop-byte:509:106:7"}));
}

// The relay's forms, in a quarter of the sessions, each with its numbers drawn over the whole
// stream; they replay as the summary shows them.
TEST(RandomFaults, RelayFormsDrawEveryOneOfTheirForms) {
  // The third argument adds the relay's forms, with the second left off.
  RandomFaults faults(11, false, true);
  std::map<FaultKind, int> kinds;
  int y_to_x = 0;
  int held_past_a_second = 0;
  int closed_in_last_page = 0;
  constexpr int kSessions = 2000;
  for (int session = 0; session < kSessions; ++session) {
    for (const Fault& fault : faults.Next()) {
      EXPECT_EQ(ParseFault(FaultText(fault)), fault) << FaultText(fault);
      ++kinds[fault.kind];
      // "Y" is 0x59 and "X" is 0x58, so the mask 0x01 turns either reply into the other. The bool
      // adds 1 or 0 to the counter.
      y_to_x += fault.kind == FaultKind::GarbleReply && fault.value == 0x01;
      held_past_a_second += fault.kind == FaultKind::HoldReply && fault.value > 1000;
      closed_in_last_page += fault.kind == FaultKind::CloseInPage && fault.index == 511;
    }
  }
  const int relay =
      kinds[FaultKind::GarbleReply] + kinds[FaultKind::HoldReply] + kinds[FaultKind::CloseInPage];
  // A quarter of 2000 sessions is 500; the bounds of 400 and 666 leave room for chance but catch a
  // share that has clearly moved.
  EXPECT_GT(relay, kSessions / 5);
  EXPECT_LT(relay, kSessions / 3);
  EXPECT_GT(kinds[FaultKind::BadChecksum], 0);  // the other draws go on
  EXPECT_GT(y_to_x, 30);
  EXPECT_GT(held_past_a_second, 30);
  EXPECT_GT(closed_in_last_page, 30);
}

// The forms at a number of the host's bytes, in a quarter of the sessions, over an agent's
// write of a full image (2 frames of 13 bytes, 512 of 269, 2 of 13); they replay as the
// summary shows them.
TEST(RandomFaults, ByteFormsDrawEveryOneOfTheirForms) {
  // The fourth argument adds the forms that go by a byte number, with the other two modes left
  // off.
  RandomFaults faults(5, false, false, true);
  // This comes to 52 + 137728 = 137780 bytes, so the highest number a fault may carry is 137779.
  constexpr int kWriteBytes = 4 * 13 + 512 * 269;
  std::map<FaultKind, int> kinds;
  int in_last_frames = 0;
  int byte_forms = 0;
  constexpr int kSessions = 2000;
  for (int session = 0; session < kSessions; ++session) {
    for (const Fault& fault : faults.Next()) {
      EXPECT_EQ(ParseFault(FaultText(fault)), fault) << FaultText(fault);
      ++kinds[fault.kind];
      const bool at_byte = fault.kind == FaultKind::FlipAt || fault.kind == FaultKind::DropAt ||
                           fault.kind == FaultKind::ExtraAt ||
                           fault.kind == FaultKind::HangupAtByte ||
                           fault.kind == FaultKind::CloseAt;
      // The kind has been counted by now, so the check at the end can still see that ordinary
      // faults are drawn; what follows reads the offset as a byte number in the stream.
      if (!at_byte) continue;
      ++byte_forms;
      EXPECT_LT(fault.offset, kWriteBytes) << FaultText(fault);
      // The last full frame and the two short ones after it begin at 137780 - 269 - 26 = 137485.
      in_last_frames += fault.offset >= kWriteBytes - 269 - 2 * 13;
    }
  }
  EXPECT_GT(byte_forms, kSessions / 5);
  EXPECT_LT(byte_forms, kSessions / 3);
  for (const FaultKind kind : {FaultKind::FlipAt, FaultKind::DropAt, FaultKind::ExtraAt,
                               FaultKind::HangupAtByte, FaultKind::CloseAt}) {
    EXPECT_GT(kinds[kind], 30) << FaultText(Fault{kind});
  }
  // Those 295 bytes are about 0.2 percent of the stream, so an even draw over about 500 faults
  // would land there once or so. More than an eighth can be reached only if the draw favours the
  // end.
  EXPECT_GT(in_last_frames, byte_forms / 8);
  EXPECT_GT(kinds[FaultKind::BadChecksum], 0);  // the other draws go on
}

// The sums cover no input at all, a short text, and 131072 bytes of 0xFF, which is 512 pages of
// 256. The POSIX sum takes in the length and is inverted at the end, so empty input gives all ones
// and not 0.
TEST(FlashCksum, AgreesWithThePosixTool) {
  using Bytes = std::vector<std::uint8_t>;
  // What `cksum` prints first for these inputs.
  EXPECT_EQ(PosixCksum(Bytes{}), 4294967295u);
  const std::string digits = "123456789";
  // The characters are viewed in place as bytes, so the string has to outlive the span; the length
  // 9 leaves out its terminating zero.
  EXPECT_EQ(PosixCksum(std::span(reinterpret_cast<const std::uint8_t*>(digits.data()), 9)),
            930766865u);
  EXPECT_EQ(PosixCksum(Bytes(131072, 0xFF)), 3635507920u);
}

// Every form: what the page loader's host cannot see is drawn too, and still replays.
TEST(RandomFaults, EveryFormDrawsWhatOnlyACheckedFrameCanShow) {
  RandomFaults faults(7, true);
  int lost_at_the_end = 0;
  int double_flips = 0;
  int after_last_page = 0;
  for (int session = 0; session < 2000; ++session) {
    const std::vector<Fault> drawn = faults.Next();
    for (const Fault& fault : drawn) {
      EXPECT_EQ(ParseFault(FaultText(fault)), fault);
      // After the last page only the tail, "G" and eight digits cross the line.
      if (fault.index == 512) {
        EXPECT_LE(fault.offset, 12) << FaultText(fault);
      }
    }
    // Everything below reads element 0, which a clean session does not have.
    if (drawn.empty()) continue;
    // Losing more than two bytes at page 511 is what the default mode must not draw; here it has
    // to turn up, and losses after the last page count as well.
    lost_at_the_end +=
        drawn[0].kind == FaultKind::DropByte && drawn[0].index >= 511 && drawn[0].count > 2;
    after_last_page += drawn[0].index == 512;
    // A pair must be two flips with one mask in one page, so that they cancel in an XOR taken over
    // both bytes and the damage passes that check.
    if (drawn.size() == 2) {
      EXPECT_EQ(drawn[0].kind, FaultKind::FlipByte);
      EXPECT_EQ(drawn[1].kind, FaultKind::FlipByte);
      EXPECT_EQ(drawn[0].index, drawn[1].index);
      EXPECT_EQ(drawn[0].value, drawn[1].value);
      // The offsets must differ: two equal flips of the same byte would restore it and leave no
      // damage to find.
      EXPECT_LT(drawn[0].offset, drawn[1].offset);
      ++double_flips;
    }
  }
  EXPECT_GT(lost_at_the_end, 10);
  EXPECT_GT(double_flips, 50);
  EXPECT_GT(after_last_page, 30);
}

}  // namespace
}  // namespace tilmo::sim::test
