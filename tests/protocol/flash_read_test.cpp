// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/flash_read.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/fake_calculator.h"
#include "tests/support/sample_image.h"
#include "tests/support/virtual_monitor_clock.h"

namespace tilmo {
namespace {

using test::FakeCalculator;
using test::ScriptedChannel;
using test::VirtualClock;

constexpr std::size_t kFlash = 512 * 256;

struct Reader {
  VirtualClock clock;
  FakeCalculator calculator;
  std::vector<int> progress;

  Reader() { calculator.monitor_flash = test::SampleImage(kFlash); }

  FlashReadResult Read(int first_page, int pages) {
    ScriptedChannel io(clock, calculator.Responder());
    return ReadFlash(
        io, first_page, pages, [this](int done, int) { progress.push_back(done); },
        test::OnVirtualClock(clock));
  }
  std::vector<std::uint8_t> Pages(int first, int count) const {
    const auto begin = calculator.monitor_flash.begin() + first * 256;
    return {begin, begin + count * 256};
  }
  long Count(const std::string& command) const {
    return std::count(calculator.commands.begin(), calculator.commands.end(), command);
  }
};

TEST(ReadFlash, ReadsEachPageTwiceAWordACommandAndWritesNothing) {
  Reader reader;
  const FlashReadResult result = reader.Read(5, 3);
  EXPECT_EQ(result.fault, FlashReadFault::None);
  EXPECT_EQ(result.pages_read, 3);
  EXPECT_EQ(result.bytes, reader.Pages(5, 3));
  EXPECT_EQ(result.extra_readings, 0);
  EXPECT_EQ(reader.progress, (std::vector<int>{1, 2, 3}));
  // 64 words a page, two readings, in address order from the first page's first word.
  ASSERT_EQ(reader.calculator.commands.size(), 3u * 2 * 64);
  EXPECT_EQ(reader.calculator.commands.front(), "w00100500,4#");
  EXPECT_EQ(reader.calculator.commands[64], "w00100500,4#");
  EXPECT_EQ(reader.calculator.commands.back(), "w001007FC,4#");
  for (const std::string& command : reader.calculator.commands) {
    EXPECT_EQ(command.front(), 'w') << command;
  }
  EXPECT_EQ(ReadCommand(0x0011FFFC), "w0011FFFC,4#");
}

TEST(ReadFlash, RecoversFromWhatTheLineDoesToTheReplies) {
  const struct {
    const char* name;
    std::function<void(int, std::string&)> garble;
    FlashReadFault fault;
    int recoveries;
    int extra_readings;
    int failed_page;
  } cases[] = {
      // A byte garbled once: the two readings differ, a third agrees with the right one.
      {"a byte garbled once",
       [](int read, std::string& r) {
         if (read == 70) r[1] ^= 0x10;
       },
       FlashReadFault::None, 0, 1, -1},
      // A lost byte: the reply is short; the host waits for quiet, wakes the monitor and reads
      // the page again from its first word.
      {"a byte lost",
       [](int read, std::string& r) {
         if (read == 10) r.pop_back();
       },
       FlashReadFault::None, 1, 0, -1},
      // An extra byte would shift every later reply: found after the page, read again.
      {"an extra byte",
       [](int read, std::string& r) {
         if (read == 200) r += 'Z';
       },
       FlashReadFault::None, 1, 0, -1},
      {"every reading different",
       [](int read, std::string& r) { r[0] = static_cast<char>(read / 64); },
       FlashReadFault::Disagree, 0, 0, 0},
      // A monitor that no longer answers reads fails within a few recoveries of one page.
      {"every reply short", [](int, std::string& r) { r.pop_back(); }, FlashReadFault::Recoveries,
       kMaxPageRecoveries + 1, 0, 0},
      // Short replies all along, each page recovering: the whole read's bound ends it.
      {"a short reply every hundred",
       [](int read, std::string& r) {
         if (read % 100 == 50) r.pop_back();
       },
       FlashReadFault::Recoveries, kMaxReadRecoveries + 1, 0, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reader reader;
    reader.calculator.garble_read = c.garble;
    const FlashReadResult result = reader.Read(0, 20);
    EXPECT_EQ(result.fault, c.fault);
    EXPECT_EQ(result.recoveries, c.recoveries);
    EXPECT_EQ(result.failed_page, c.failed_page);
    if (c.fault == FlashReadFault::None) {
      EXPECT_EQ(result.bytes, reader.Pages(0, 20)) << "a line fault must never reach the copy";
      EXPECT_EQ(result.extra_readings, c.extra_readings);
      EXPECT_EQ(reader.Count("N#"), c.recoveries);
    } else {
      EXPECT_EQ(result.pages_read, c.failed_page);
      EXPECT_EQ(result.bytes.size(), static_cast<std::size_t>(c.failed_page) * 256);
    }
  }
}

TEST(ReadFlash, AMonitorThatNoLongerAnswersAfterAShortReplyEndsTheRead) {
  Reader reader;
  reader.calculator.monitor_answers = false;
  reader.calculator.garble_read = [](int read, std::string& r) {
    if (read == 64 * 3) r.clear();
  };
  const FlashReadResult result = reader.Read(0, 4);
  EXPECT_EQ(result.fault, FlashReadFault::NoMonitor);
  EXPECT_EQ(result.failed_page, 1);
  EXPECT_EQ(result.pages_read, 1);
  EXPECT_EQ(reader.Count("N#"), 3) << "three attempts to wake it";
}

}  // namespace
}  // namespace tilmo
