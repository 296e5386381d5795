// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/agent_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "protocol/tab.h"
#include "tests/support/fake_agent.h"
#include "tests/support/recording_progress.h"
#include "tests/support/reference_crc.h"
#include "tests/support/sample_image.h"
#include "tests/support/scripted_channel.h"
#include "tests/support/virtual_monitor_clock.h"

namespace tilmo {
namespace {

using test::FakeAgent;
using test::RecordingProgress;
using test::ScriptedChannel;
using test::VirtualClock;

using Arrange = std::function<void(FakeAgent&)>;

// A fault of the line or of the agent's answers, as a row of every table below.
struct Fault {
  const char* name;
  Arrange arrange;
  bool recovers = true;  // the exchange still succeeds

  // A fault the exchange recovered from cost it a frame more than the one command.
  void ExpectFelt(const ScriptedChannel& io) const {
    if (recovers) {
      EXPECT_EQ(io.written.size() > 13, std::string(name) != "clean");
    }
  }
};

// The same faults for every command: host bytes counted from the command's first frame, answers
// from its first answer.
std::vector<Fault> LineFaults(std::int64_t byte_in_frame, std::size_t byte_in_answer) {
  return {
      {"clean", [](FakeAgent&) {}},
      {"a lost byte", [=](FakeAgent& f) { f.lose_at = byte_in_frame; }},
      {"six lost bytes",
       [=](FakeAgent& f) {
         f.lose_at = byte_in_frame;
         f.lose_count = 6;
       }},
      {"a flipped bit", [=](FakeAgent& f) { f.flip_at = byte_in_frame; }},
      {"an extra byte", [=](FakeAgent& f) { f.extra_at = byte_in_frame; }},
      {"a lost answer", [](FakeAgent& f) { f.lose_reply = 0; }},
      {"a garbled answer",
       [=](FakeAgent& f) {
         f.garble_reply = 0;
         f.garble_offset = byte_in_answer;
       }},
      {"a garbled letter",
       [](FakeAgent& f) {
         f.garble_reply = 0;
         f.garble_offset = 0;
       }},
      {"an answer cut short",
       [=](FakeAgent& f) {
         f.cut_reply = 0;
         f.cut_offset = byte_in_answer;
       }},
      {"an extra byte in the answer",
       [=](FakeAgent& f) {
         f.pad_reply = 0;
         f.pad_offset = byte_in_answer;
       }},
      {"a hang-up behind a garbled answer",
       [=](FakeAgent& f) {
         f.garble_reply = 0;
         f.garble_offset = byte_in_answer;
         f.hang_up_after_reply = 0;
       },
       false},
  };
}

// The agent, running, its "A1" read; its flash holds pages unlike any image of the tests.
struct Session {
  VirtualClock clock;
  FakeAgent fake;
  ScriptedChannel io;
  RecordingProgress progress;
  AgentLink link{io, progress, test::OnVirtualClock(clock)};

  explicit Session(const Arrange& arrange, test::Delivery delivery = test::Delivery::AsWritten)
      : io(clock, fake.Responder(), delivery) {
    const TAB old = test::SampleImage(fake.flash.size());
    std::transform(old.begin(), old.end(), fake.flash.begin(),
                   [](std::uint8_t b) { return static_cast<std::uint8_t>(b ^ 0x55); });
    arrange(fake);
    fake.Start(io);
    EXPECT_EQ(link.AwaitStart(), TransferFault::None);
  }

  std::span<const std::uint8_t> Page(int page) const {
    return std::span(fake.flash).subspan(static_cast<std::size_t>(page) * 256, 256);
  }
  // A session that only reads never touches the flash controller.
  void ExpectUntouched() const {
    EXPECT_TRUE(fake.boot_bit);
    EXPECT_EQ(fake.bit_clears, 0);
    EXPECT_EQ(fake.page_writes, 0);
  }
};

TEST(AgentLink, OnlyA1StartsTheExchange) {
  for (const char* start : {"A1", "zzA1"}) {
    VirtualClock clock;
    ScriptedChannel io(clock);
    io.Answer(start);
    NoProgress quiet;
    EXPECT_EQ(AgentLink(io, quiet, test::OnVirtualClock(clock)).AwaitStart(), TransferFault::None);
  }
  for (const char* start : {"", "A2", "V", "C"}) {
    VirtualClock clock;
    ScriptedChannel io(clock);
    io.Answer(start);
    NoProgress quiet;
    EXPECT_EQ(AgentLink(io, quiet, test::OnVirtualClock(clock)).AwaitStart(),
              TransferFault::NoStart)
        << start;
  }
}

TEST(AgentLink, SumsFrameOnTheWire) {
  Session session([](FakeAgent&) {});
  ASSERT_EQ(session.link.PageSums(2, 3).fault, TransferFault::None);
  // Sync, 'S', first page 2 and count 3 low byte first, the CRC-16 over 'S' and the numbers, the
  // tail.
  const std::uint8_t covered[] = {'S', 2, 0, 3, 0};
  const std::uint16_t crc = test::ReferenceCrc16(covered);
  EXPECT_EQ(
      session.io.written,
      (std::vector<std::uint8_t>{0xA5, 0x5A, 'S', 2, 0, 3, 0, static_cast<std::uint8_t>(crc >> 8),
                                 static_cast<std::uint8_t>(crc & 0xFF), 0, 0, 0, 0}));
}

// Each row's sums hold only when they are the fake flash's; only the hang-up fails.
TEST(AgentLink, PageSumsThroughFaults) {
  for (const auto& [first, count] : {std::pair{0, 512}, std::pair{510, 2}}) {
    for (const Fault& row : LineFaults(6, 9)) {
      SCOPED_TRACE(std::string(row.name) + " over " + std::to_string(count) + " pages");
      Session session(row.arrange);
      const AgentSums sums = session.link.PageSums(first, count);
      EXPECT_EQ(sums.fault == TransferFault::None, row.recovers);
      row.ExpectFelt(session.io);
      if (sums.fault == TransferFault::None) {
        ASSERT_EQ(std::ssize(sums.sums), count);
        for (int k = 0; k < count; ++k) {
          EXPECT_EQ(sums.sums[static_cast<std::size_t>(k)],
                    test::ReferenceCrc32(session.Page(first + k)));
        }
      } else {
        EXPECT_TRUE(sums.sums.empty());
      }
      session.ExpectUntouched();
    }
  }
}

// A copy comes back only when every page in it is the fake flash's.
TEST(AgentLink, ReadPagesThroughFaults) {
  const int first = 3;
  const int count = 40;
  // Faults in the answer land in its third page frame.
  for (const Fault& row : LineFaults(6, 2 * 261 + 100)) {
    SCOPED_TRACE(row.name);
    Session session(row.arrange);
    const AgentRead read = session.link.ReadPages(first, count);
    EXPECT_EQ(read.fault == TransferFault::None, row.recovers);
    row.ExpectFelt(session.io);
    if (read.fault == TransferFault::None) {
      const auto held = std::span(session.fake.flash).subspan(first * 256, count * 256);
      EXPECT_TRUE(std::equal(read.bytes.begin(), read.bytes.end(), held.begin(), held.end()));
      EXPECT_EQ(std::ssize(session.progress.pages_sent), count);
    } else {
      EXPECT_TRUE(read.bytes.empty());
    }
    session.ExpectUntouched();
  }
}

// A long read is shown as it comes: its first page while the rest of the answer is on the line.
TEST(AgentLink, ReadPagesShownAsTheyCome) {
  Session session([](FakeAgent&) {});
  std::vector<std::size_t> unread;
  session.progress.on_page = [&] { unread.push_back(session.io.Unread()); };
  ASSERT_EQ(session.link.ReadPages(0, 512).fault, TransferFault::None);
  ASSERT_EQ(unread.size(), 512U);
  EXPECT_GE(unread.front(), 511U * 261U);
  EXPECT_EQ(unread.back(), 0U);
}

// Six pages to write, two of them of one repeated byte (fills), and where each frame begins on
// the wire: 'B' takes 13 bytes, a write frame 269, a fill frame 15.
struct WriteJob {
  std::vector<TAB> data;
  std::vector<AgentPage> pages;
  static constexpr std::int64_t kFrameAt[] = {13, 282, 551, 566, 581, 850};

  WriteJob() {
    const int numbers[] = {5, 6, 100, 200, 300, 511};
    for (int k = 0; k < 6; ++k) {
      TAB page = test::SampleImage(256 * (k + 1));
      page.erase(page.begin(), page.end() - 256);
      if (k == 2) page.assign(256, 0xFF);
      if (k == 3) page.assign(256, 0x00);
      data.push_back(page);
    }
    for (int k = 0; k < 6; ++k) pages.push_back({numbers[k], data[static_cast<std::size_t>(k)]});
  }
};

TEST(AgentLink, WriteFramesOnTheWire) {
  Session session([](FakeAgent&) {});
  const WriteJob job;
  ASSERT_EQ(session.link.WritePages(job.pages).fault, TransferFault::None);
  const std::vector<std::uint8_t>& wire = session.io.written;
  ASSERT_EQ(std::ssize(wire), WriteJob::kFrameAt[5] + 269 + 13);
  // 'B' with six frames to come; frame 1 writes page 6; frame 2 fills page 100 with 0xFF.
  EXPECT_EQ(std::vector<std::uint8_t>(wire.begin(), wire.begin() + 7),
            (std::vector<std::uint8_t>{0xA5, 0x5A, 'B', 6, 0, 0, 0}));
  EXPECT_EQ(std::vector<std::uint8_t>(wire.begin() + 282, wire.begin() + 289),
            (std::vector<std::uint8_t>{0xA5, 0x5A, 'W', 1, 0, 6, 0}));
  EXPECT_EQ(std::vector<std::uint8_t>(wire.begin() + 551, wire.begin() + 560),
            (std::vector<std::uint8_t>{0xA5, 0x5A, 'F', 2, 0, 100, 0, 0xFF, 0}));
  // Every 'Y' in, the probe: an 'E' with its CRC (0x323F) inverted, which the agent refuses
  // naming the frame it expects, 6.
  EXPECT_EQ(std::vector<std::uint8_t>(wire.end() - 13, wire.end()),
            (std::vector<std::uint8_t>{0xA5, 0x5A, 'E', 0, 0, 0, 0, 0xCD, 0xC0, 0, 0, 0, 0}));
  EXPECT_EQ(session.fake.refusals, 1);
  EXPECT_EQ(session.fake.commands, "BWWFFWW");
}

// Each row: what the line or the agent's answers do to a write. A success only when every page
// holds its data, each programmed once, the rest of the flash as it was; the bit is clear
// either way.
TEST(AgentLink, WritePagesThroughFaults) {
  const auto frame = [](int k) { return WriteJob::kFrameAt[k]; };
  const std::vector<Fault> rows = {
      {"clean", [](FakeAgent&) {}},
      {"a lost byte", [&](FakeAgent& f) { f.lose_at = frame(1) + 30; }},
      {"six lost bytes",
       [&](FakeAgent& f) {
         f.lose_at = frame(1) + 30;
         f.lose_count = 6;
       }},
      {"six lost bytes of the last frame",
       [&](FakeAgent& f) {
         f.lose_at = frame(5) + 30;
         f.lose_count = 6;
       }},
      {"a flipped bit", [&](FakeAgent& f) { f.flip_at = frame(1) + 100; }},
      {"a flipped bit in a fill", [&](FakeAgent& f) { f.flip_at = frame(2) + 7; }},
      {"an extra byte", [&](FakeAgent& f) { f.extra_at = frame(1) + 100; }},
      {"the B lost", [](FakeAgent& f) { f.lose_reply = 0; }},
      {"a lost Y", [](FakeAgent& f) { f.lose_reply = 2; }},
      {"the last Y lost", [](FakeAgent& f) { f.lose_reply = 6; }},
      // 'Y' and 'X' differ in one bit: the host sends frame 1 again, and gets the repeat's 'Y'.
      {"a Y read as X",
       [](FakeAgent& f) {
         f.garble_reply = 2;
         f.garble_offset = 0;
       }},
      {"a Y's number one lower",
       [](FakeAgent& f) {
         f.garble_reply = 2;
         f.garble_offset = 2;
       }},
      {"a Y's number one higher",
       [](FakeAgent& f) {
         f.garble_reply = 1;
         f.garble_offset = 2;
       }},
      {"a stray byte ahead of a Y",
       [](FakeAgent& f) {
         f.pad_reply = 2;
         f.pad_offset = 0;
       }},
      {"a Y's number cut",
       [](FakeAgent& f) {
         f.cut_reply = 3;
         f.cut_offset = 2;
       }},
      // The host takes the last frame for confirmed, and learns better from the probe.
      {"a Y one higher, then the last frame refused",
       [&](FakeAgent& f) {
         f.garble_reply = 5;
         f.garble_offset = 2;
         f.flip_at = frame(5) + 100;
       }},
      {"a hang-up after frame 2", [](FakeAgent& f) { f.hang_up_after_reply = 3; }, false},
  };
  // The agent reads a byte stream: however the host's writes are cut, the same answers.
  for (const auto delivery : {test::Delivery::AsWritten, test::Delivery::ByteByByte,
                              test::Delivery::Scattered, test::Delivery::UntilRead}) {
    for (const Fault& row : rows) {
      SCOPED_TRACE(std::string(row.name) + ", delivery " +
                   std::to_string(static_cast<int>(delivery)));
      Session session(row.arrange, delivery);
      const TAB before = session.fake.flash;
      const WriteJob job;
      const AgentWrite write = session.link.WritePages(job.pages);
      EXPECT_EQ(write.fault == TransferFault::None, row.recovers);
      EXPECT_FALSE(session.fake.boot_bit);
      EXPECT_EQ(session.fake.bit_clears, 1);
      if (write.fault != TransferFault::None) continue;
      EXPECT_EQ(write.taken, 6);
      EXPECT_EQ(write.fills, 2);
      EXPECT_EQ(session.fake.page_writes, 6);
      TAB expected = before;
      for (const AgentPage& page : job.pages) {
        std::ranges::copy(page.data, expected.begin() + page.page * 256);
      }
      EXPECT_TRUE(session.fake.flash == expected);
    }
  }
}

// Each row: a check of the image the flash holds (whole or short), or of one it does not hold,
// through a fault. The bit is set only by a go-ahead the agent matched over the whole flash, and
// only then when the flash is the image; a 'D' is reported only then.
TEST(AgentLink, CheckAndGoThroughFaults) {
  struct Row {
    const char* name;
    int pages;
    bool held;  // the flash holds the image
    Arrange arrange;
    TransferFault fault;
    std::string commands;  // the frames the agent took
  };
  // 'C' is frame 0 (bytes 0 to 12), 'G' frame 1; answer 0 is the 'K', answer 1 the 'D' or 'E'.
  const Row rows[] = {
      {"a whole image", 512, true, [](FakeAgent&) {}, TransferFault::None, "CG"},
      {"a short image", 100, true, [](FakeAgent&) {}, TransferFault::None, "CE"},
      {"a whole image not held", 512, false, [](FakeAgent&) {}, TransferFault::CrcMismatch, "CE"},
      {"a short image not held", 100, false, [](FakeAgent&) {}, TransferFault::CrcMismatch, "CE"},
      {"a flipped bit in the C", 512, true, [](FakeAgent& f) { f.flip_at = 5; },
       TransferFault::None, "CG"},
      {"the K lost", 512, true, [](FakeAgent& f) { f.lose_reply = 0; }, TransferFault::None, "CCG"},
      {"the K garbled", 512, true,
       [](FakeAgent& f) {
         f.garble_reply = 0;
         f.garble_offset = 2;
       },
       TransferFault::None, "CCG"},
      {"a flipped bit in the G", 512, true, [](FakeAgent& f) { f.flip_at = 13 + 4; },
       TransferFault::None, "CG"},
      {"six lost bytes of the G", 512, true,
       [](FakeAgent& f) {
         f.lose_at = 13 + 3;
         f.lose_count = 6;
       },
       TransferFault::None, "CG"},
      // Nothing answers: zeros and a probe that the agent refuses, then the go-ahead again.
      {"the G's sync lost", 512, true,
       [](FakeAgent& f) {
         f.lose_at = 13;
         f.lose_count = 2;
       },
       TransferFault::None, "CG"},
      // A stray 'X' is no refusal without its number: the 'D' right behind it is read.
      {"a stray X ahead of the D", 512, true,
       [](FakeAgent& f) {
         f.pad_reply = 1;
         f.pad_offset = 0;
         f.pad_byte = 'X';
       },
       TransferFault::None, "CG"},
      // The agent set the bit over the image and reset: the host cannot know it.
      {"the D lost", 512, true, [](FakeAgent& f) { f.lose_reply = 1; }, TransferFault::NoDone,
       "CG"},
      {"the D garbled", 512, true,
       [](FakeAgent& f) {
         f.garble_reply = 1;
         f.garble_offset = 0;
       },
       TransferFault::NoDone, "CG"},
      {"a hang-up behind a garbled K", 512, true,
       [](FakeAgent& f) {
         f.garble_reply = 0;
         f.garble_offset = 2;
         f.hang_up_after_reply = 0;
       },
       TransferFault::NoCrc, "C"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Session session(row.arrange);
    session.fake.boot_bit = false;  // as a write leaves it
    TAB image(session.fake.flash.begin(), session.fake.flash.begin() + row.pages * 256);
    if (!row.held) image[row.pages * 256 - 1] ^= 1;
    const std::uint32_t image_crc = test::ReferenceCrc32(image);
    const AgentCheck check = session.link.CheckAndGo(row.pages, image_crc);
    EXPECT_EQ(check.fault, row.fault);
    EXPECT_EQ(session.fake.commands, row.commands);
    EXPECT_EQ(check.image_crc, image_crc);
    const std::uint32_t held_crc = test::ReferenceCrc32(
        std::span(session.fake.flash).first(static_cast<std::size_t>(row.pages) * 256));
    if (check.crc_received) {
      EXPECT_EQ(check.device_crc, held_crc);
    }
    EXPECT_EQ(check.matched, check.crc_received && row.held);
    EXPECT_EQ(check.done, check.fault == TransferFault::None && row.pages == 512);
    EXPECT_EQ(session.fake.boot_bit, session.fake.go_ahead);
    if (session.fake.boot_bit) {
      EXPECT_TRUE(row.held && row.pages == 512 && check.go_ahead);
    }
    EXPECT_EQ(session.fake.page_writes, 0);
  }
}

// A fault or two a run, of seeded random kinds and places, through a read of 64 pages: a copy
// only when it is the flash's, and nothing in the flash controller touched.
TEST(AgentLink, NoFalseCopyUnderRandomFaults) {
  std::minstd_rand random(28);
  const auto pick = [&random](int below) { return static_cast<int>(random() % below); };
  int copies = 0;
  for (int run = 0; run < 200; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    Session session([&](FakeAgent& f) {
      for (int faults = 1 + pick(2); faults > 0; --faults) {
        const int reply = pick(3);
        const auto offset = static_cast<std::size_t>(pick(64 * 261));
        switch (pick(7)) {
          case 0:
            f.lose_at = pick(40);
            f.lose_count = 1 + pick(8);
            break;
          case 1:
            f.flip_at = pick(40);
            f.flip_mask = static_cast<std::uint8_t>(1 << pick(8));
            break;
          case 2:
            f.lose_reply = reply;
            break;
          case 3:
            f.garble_reply = reply;
            f.garble_offset = offset;
            f.garble_mask = static_cast<std::uint8_t>(1 << pick(8));
            break;
          case 4:
            f.cut_reply = reply;
            f.cut_offset = offset;
            break;
          case 5:
            f.pad_reply = reply;
            f.pad_offset = offset;
            break;
          default:
            f.hang_up_after_reply = reply;
            break;
        }
      }
    });
    const AgentRead read = session.link.ReadPages(100, 64);
    if (read.fault == TransferFault::None) {
      ++copies;
      const auto held = std::span(session.fake.flash).subspan(100 * 256, 64 * 256);
      EXPECT_TRUE(std::equal(read.bytes.begin(), read.bytes.end(), held.begin(), held.end()));
    } else {
      EXPECT_TRUE(read.bytes.empty());
    }
    session.ExpectUntouched();
  }
  EXPECT_GT(copies, 150);
}

// 'E' resets the agent: a second one meets the boot monitor, which answers neither it nor the
// zeros and the probe after it; the host then stops asking.
TEST(AgentLink, EndThenNothingListens) {
  Session session([](FakeAgent&) {});
  EXPECT_TRUE(session.link.End());
  EXPECT_TRUE(session.fake.reset);
  EXPECT_TRUE(session.fake.boot_bit);
  EXPECT_FALSE(session.link.End());
  EXPECT_EQ(session.fake.commands, "E");
  EXPECT_EQ(session.io.written.size(), 13u + 13u + 269u + 13u);
}

TEST(AgentLink, RangesPastTheFlashAreNotAsked) {
  Session session([](FakeAgent&) {});
  EXPECT_EQ(session.link.PageSums(511, 2).fault, TransferFault::TooLarge);
  EXPECT_EQ(session.link.ReadPages(0, 0).fault, TransferFault::TooLarge);
  EXPECT_TRUE(session.io.written.empty());
}

}  // namespace
}  // namespace tilmo
