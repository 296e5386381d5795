// SPDX-License-Identifier: GPL-2.0-or-later
// The host's exchanges end the same whatever pieces its bytes reach the calculator in: one byte
// at a time, cut at seeded random points across writes, or everything up to the host's next
// read in one piece. The line keeps no write boundaries, so neither may the host nor its fakes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "device/page_loader.h"
#include "protocol/classic_pages.h"
#include "protocol/download.h"
#include "protocol/xmodem.h"
#include "tests/support/fake_calculator.h"
#include "tests/support/recording_progress.h"
#include "tests/support/sample_image.h"
#include "tests/support/scripted_channel.h"
#include "tests/support/virtual_monitor_clock.h"

namespace tilmo {
namespace {

using test::Delivery;
using test::FakeCalculator;
using test::RecordingProgress;
using test::SampleImage;
using test::ScriptedChannel;
using test::VirtualClock;

// What the host and the calculator each saw of one exchange.
struct Seen {
  std::string result;  // the host's own account of how it ended
  std::vector<std::uint8_t> written;
  std::vector<std::int32_t> waits;
  std::vector<std::string> commands;
  std::vector<std::vector<std::uint8_t>> blocks;
  std::vector<std::uint8_t> flash;
  std::vector<std::uint8_t> stream;
  bool operator==(const Seen&) const = default;
};

using Exchange = std::function<std::string(ScriptedChannel&, VirtualClock&)>;

struct ExchangeCase {
  const char* name;
  std::function<void(FakeCalculator&)> arrange;
  Exchange exchange;
  std::string result;
};

struct DeliveryCase {
  const char* name;
  Delivery delivery;
  unsigned seed;
};

Seen Watch(const ExchangeCase& c, const DeliveryCase& d) {
  VirtualClock clock;
  FakeCalculator calculator;
  c.arrange(calculator);
  Seen seen;
  {
    ScriptedChannel io(clock, calculator.Responder(), d.delivery, d.seed);
    seen.result = c.exchange(io, clock);
    seen.written = io.written;
    seen.waits = io.waits;
  }
  seen.commands = calculator.commands;
  seen.blocks = calculator.blocks;
  seen.flash = calculator.flash;
  seen.stream = calculator.stream;
  return seen;
}

// The host's account of how an exchange ended, as text that a failed check shows.
std::string Text(TransferFault fault) {
  return "fault " + std::to_string(static_cast<int>(fault));
}

std::string Text(TransferFault fault, int confirmed, int pages) {
  return Text(fault) + ", " + std::to_string(confirmed) + " of " + std::to_string(pages);
}

std::string Text(DownloadOutcome outcome, TransferFault fault, int confirmed, int pages,
                 bool restarted = false) {
  return "outcome " + std::to_string(static_cast<int>(outcome)) + ", " +
         Text(fault, confirmed, pages) + (restarted ? ", restarted" : "");
}

std::string Upload(ScriptedChannel& io, VirtualClock&) {
  const TAB loader(PageLoaderImage.begin(), PageLoaderImage.end());
  return Text(XModemSend(io, loader, kPageLoaderAddress));
}

Exchange Stream(std::size_t length) {
  return [length](ScriptedChannel& io, VirtualClock&) {
    io.Answer("C");
    RecordingProgress progress;
    const ClassicStreamReport report = SendClassicPages(io, SampleImage(length), progress);
    return Text(report.stream.fault, report.stream.confirmed, report.stream.pages);
  };
}

Exchange Download(std::size_t length) {
  return [length](ScriptedChannel& io, VirtualClock& clock) {
    RecordingProgress progress;
    const DownloadResult result = RunDownload(
        io,
        [length] {
          return ImageRead{SampleImage(length), {}};
        },
        progress, test::OnVirtualClock(clock));
    return Text(result.outcome, result.fault, result.pages_confirmed, result.pages_total,
                result.restarted);
  };
}

const DeliveryCase kDeliveries[] = {
    {"byte by byte", Delivery::ByteByByte, 1},     {"until the host reads", Delivery::UntilRead, 1},
    {"scattered, seed 1", Delivery::Scattered, 1}, {"scattered, seed 2", Delivery::Scattered, 2},
    {"scattered, seed 3", Delivery::Scattered, 3},
};

// The pieces really differ from the writes: the proof above would be empty otherwise.
TEST(WritePieces, DeliveriesCutTheStreamAcrossWrites) {
  const struct {
    Delivery delivery;
    std::vector<std::string> pieces;
  } cases[] = {
      {Delivery::AsWritten, {"ab", "cde", "f"}},
      {Delivery::ByteByByte, {"a", "b", "c", "d", "e", "f"}},
      {Delivery::UntilRead, {"abcde", "f"}},
  };
  for (const auto& c : cases) {
    VirtualClock clock;
    std::vector<std::string> pieces;
    ScriptedChannel io(
        clock,
        [&pieces](ScriptedChannel&, std::span<const std::uint8_t> bytes) {
          pieces.emplace_back(bytes.begin(), bytes.end());
        },
        c.delivery);
    SendString(io, "ab");
    SendString(io, "cde");
    io.ReadByte(Timeout{0});
    SendString(io, "f");
    io.ReadByte(Timeout{0});
    EXPECT_EQ(pieces, c.pieces);
  }
  // Scattered pieces join and cut writes; all of them are there by the host's read.
  VirtualClock clock;
  std::string stream;
  std::size_t joined = 0;
  std::size_t cut = 0;
  ScriptedChannel io(
      clock,
      [&](ScriptedChannel&, std::span<const std::uint8_t> bytes) {
        const std::string piece(bytes.begin(), bytes.end());
        stream += piece;
        // Every write ends in "#": one inside a piece joins two writes, a piece ending
        // elsewhere cuts one.
        if (piece.find('#') < piece.size() - 1) ++joined;
        if (piece.back() != '#') ++cut;
      },
      Delivery::Scattered, 5);
  std::string sent;
  for (int i = 0; i < 200; ++i) {
    const std::string write = std::to_string(i * 1000003) + "#";
    SendString(io, write);
    sent += write;
  }
  EXPECT_NE(stream, sent) << "some bytes are held until a piece is full";
  io.ReadByte(Timeout{0});
  EXPECT_EQ(stream, sent);
  EXPECT_GT(joined, 0u);
  EXPECT_GT(cut, 0u);
}

TEST(WritePieces, EveryExchangeEndsTheSameWhateverPiecesTheBytesArriveIn) {
  using enum TransferFault;
  const ExchangeCase cases[] = {
      {"the loader's upload", [](FakeCalculator&) {}, Upload, Text(None)},
      {"a block refused once",
       [](FakeCalculator& c) {
         c.block_replies = {0x06, 0x15};
       },
       Upload, Text(None)},
      {"a silent receiver",
       [](FakeCalculator& c) {
         c.block_replies = {0x06, -1};
       },
       Upload, Text(NoAck)},
      {"five pages, one refused",
       [](FakeCalculator& c) {
         c.loader_running = true;
         c.page_replies = {'Y', 'X'};
       },
       Stream(1200), Text(None, 5, 5)},
      {"a full image, a byte of its last page lost",
       [](FakeCalculator& c) {
         c.loader_running = true;
         c.lost_byte_of_last_page = 100;
       },
       Stream(131072), Text(LastPageRefused, 511, 512)},
      {"a whole download", [](FakeCalculator&) {}, Download(131072),
       Text(DownloadOutcome::Success, None, 512, 512, true)},
      {"a download past stale monitor answers",
       [](FakeCalculator& c) { c.noise_before_answer = kMaxScanBytes; }, Download(1000),
       Text(DownloadOutcome::Success, None, 4, 4)},
      {"a download whose second page is lost", [](FakeCalculator& c) { c.silent_after_page = 1; },
       Download(1000), Text(DownloadOutcome::StreamFailed, NoAck, 1, 4)},
  };
  for (const ExchangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Seen as_written = Watch(c, {"as written", Delivery::AsWritten, 1});
    EXPECT_EQ(as_written.result, c.result);
    for (const DeliveryCase& d : kDeliveries) {
      SCOPED_TRACE(d.name);
      EXPECT_TRUE(Watch(c, d) == as_written) << "the same bytes, answers and result";
    }
  }
}

}  // namespace
}  // namespace tilmo
