// SPDX-License-Identifier: GPL-2.0-or-later
// The real page loader bytes on the emulated core, driven by a hand-written host: the boot
// monitor conversation, the XModem upload and the page stream are spelled out here, byte by
// byte, so that nothing of the project's host code is involved.
#include <gtest/gtest.h>

#include <array>
#include <mutex>
#include <numeric>

#include "device/page_loader.h"
#include "tests/sim/wire.h"

namespace tilmo::sim::test {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kFlashCommand = 0xFFFFFF64;
constexpr std::uint32_t kFlashStatus = 0xFFFFFF68;
constexpr std::uint32_t kResetControl = 0xFFFFFD00;
constexpr std::uint32_t kDbguStatus = 0xFFFFF214;

Bytes Page(int k) {
  Bytes page(256);
  for (int i = 0; i < 256; ++i) page[i] = static_cast<std::uint8_t>(k * 7 + i * 13 + (k >> 8));
  return page;
}

std::uint8_t Xor(const Bytes& page) {
  return std::accumulate(page.begin(), page.end(), std::uint8_t{0},
                         [](std::uint8_t a, std::uint8_t b) { return std::uint8_t(a ^ b); });
}

class LoaderOnCore : public ::testing::Test {
 protected:
  void Start(Options options = {}) {
    wire_.reset();  // it still refers to the calculator it served
    {
      std::lock_guard lock(mutex_);
      accesses_.clear();
    }
    options.on_peripheral_access = [this](const BusAccess& access) {
      std::lock_guard lock(mutex_);
      accesses_.push_back(access);
    };
    calculator_ = std::make_unique<VirtualCalculator>(std::move(options));
    calculator_->LoadFlash(Bytes(kDefaultFlashPages * 256, 0xA5));
    wire_ = std::make_unique<Wire>(*calculator_);
  }

  // Wakes the monitor, uploads the loader by XModem-CRC and starts it.
  void UploadAndGo() { ASSERT_EQ(wire_->UploadAndGo(PageLoaderImage), ""); }

  void SendPage(const Bytes& page, std::uint8_t checksum) {
    wire_->Send(page);
    wire_->SendByte(checksum);
  }

  std::vector<BusAccess> Accesses() {
    std::lock_guard lock(mutex_);
    return accesses_;
  }
  std::vector<std::uint32_t> FlashCommands() {
    std::vector<std::uint32_t> commands;
    for (const BusAccess& a : Accesses())
      if (a.write && a.address == kFlashCommand) commands.push_back(a.value);
    return commands;
  }
  Bytes FlashPage(int k) const {
    const auto flash = calculator_->Flash();
    return Bytes(flash.begin() + k * 256, flash.begin() + (k + 1) * 256);
  }

  std::unique_ptr<VirtualCalculator> calculator_;
  std::unique_ptr<Wire> wire_;
  std::mutex mutex_;
  std::vector<BusAccess> accesses_;
};

TEST_F(LoaderOnCore, StartsWithOneCAndThenWaitsQuietly) {
  Start();
  UploadAndGo();
  EXPECT_EQ(wire_->Receive(1), Bytes({0x43}));
  EXPECT_EQ(wire_->ReceiveFor(300ms), Bytes{});
  // A loader waiting for a byte polls the status, but each poll waits for input: no spinning.
  int polls = 0;
  for (const BusAccess& a : Accesses()) polls += !a.write && a.address == kDbguStatus;
  EXPECT_LT(polls, 50);
  const Summary summary = (calculator_->Stop(), wire_->Finish());
  EXPECT_EQ(summary.ended_by, SessionEnd::Stopped);
  EXPECT_EQ(summary.pages_programmed, 0);
  EXPECT_FALSE(summary.reset_seen);
  EXPECT_EQ(summary.core_error, "");
}

TEST_F(LoaderOnCore, MapsDataBytesToWordsAndNumbersThePages) {
  Start();
  UploadAndGo();
  ASSERT_EQ(wire_->Receive(1), Bytes({0x43}));
  // Pages whose checksums are the edge cases: all equal (0), one 0x01 among zeros (1), mixed.
  const Bytes pages[] = {Bytes(256, 0x5C),
                         [] {
                           Bytes p(256, 0);
                           p[77] = 0x01;
                           return p;
                         }(),
                         Page(2)};
  EXPECT_EQ(Xor(pages[0]), 0x00);
  EXPECT_EQ(Xor(pages[1]), 0x01);
  for (const Bytes& page : pages) {
    SendPage(page, Xor(page));
    ASSERT_EQ(wire_->Receive(1), Bytes({0x59}));
  }
  // Three pages: the loader is still waiting for the fourth and says nothing more.
  EXPECT_EQ(wire_->ReceiveFor(200ms), Bytes{});
  calculator_->Stop();
  const Summary summary = wire_->Finish();
  for (int k = 0; k < 3; ++k) EXPECT_EQ(FlashPage(k), pages[k]) << "page " << k;
  // b0 + b1 * 0x100 + b2 * 0x10000 + b3 * 0x1000000 at 0x00100000 + 256k + 4i: the flash holds
  // the page's bytes in order, little-endian words.
  const auto flash = calculator_->Flash();
  const std::uint32_t word = flash[512 + 0] | flash[512 + 1] << 8 | flash[512 + 2] << 16 |
                             std::uint32_t(flash[512 + 3]) << 24;
  EXPECT_EQ(word, std::uint32_t(pages[2][0] | pages[2][1] << 8 | pages[2][2] << 16 |
                                std::uint32_t(pages[2][3]) << 24));
  EXPECT_EQ(FlashPage(3), Bytes(256, 0xA5));
  EXPECT_EQ(FlashPage(511), Bytes(256, 0xA5));
  EXPECT_EQ(FlashCommands(), (std::vector<std::uint32_t>{0x5A000001, 0x5A000101, 0x5A000201}));
  EXPECT_EQ(summary.pages_programmed, 3);
  EXPECT_FALSE(summary.reset_seen);
  EXPECT_EQ(summary.nvm_bits, 0u);
}

TEST_F(LoaderOnCore, APagesAnswerWaitsForItsBytesOnThePacedLineAndForTheFlash) {
  // The core runs ahead of the line; what it answers still leaves no earlier than a real
  // chip's answer could: the page's 257 bytes in, the programming time, the reply byte out.
  Options options;
  options.baud = 19200;
  options.page_ms = 40;
  Start(std::move(options));
  UploadAndGo();
  ASSERT_EQ(wire_->Receive(1, 10s), Bytes({0x43}));
  for (int k = 0; k < 2; ++k) {
    const auto sent = std::chrono::steady_clock::now();
    SendPage(Page(k), Xor(Page(k)));
    ASSERT_EQ(wire_->Receive(1, 10s), Bytes({0x59})) << "page " << k;
    const auto took = std::chrono::steady_clock::now() - sent;
    EXPECT_GE(took, std::chrono::duration<double>(258 * 10.0 / 19200) + 40ms) << "page " << k;
  }
  calculator_->Stop();
  EXPECT_EQ(wire_->Finish().pages_programmed, 2);
}

TEST_F(LoaderOnCore, RefusesABadChecksumAndTakesThePageAgainAtTheSameAddresses) {
  Start();
  UploadAndGo();
  ASSERT_EQ(wire_->Receive(1), Bytes({0x43}));
  SendPage(Page(0), Xor(Page(0)));
  ASSERT_EQ(wire_->Receive(1), Bytes({0x59}));
  // Two wrong copies of page 1, each with its own wrong data, then the good one.
  for (int bad = 0; bad < 2; ++bad) {
    Bytes wrong = Page(1);
    wrong[10 + bad] ^= 0x40;
    SendPage(wrong, Xor(Page(1)));
    ASSERT_EQ(wire_->Receive(1), Bytes({0x58})) << "copy " << bad;
  }
  SendPage(Page(1), Xor(Page(1)));
  ASSERT_EQ(wire_->Receive(1), Bytes({0x59}));
  calculator_->Stop();
  const Summary summary = wire_->Finish();
  EXPECT_EQ(FlashPage(1), Page(1));
  EXPECT_EQ(FlashPage(2), Bytes(256, 0xA5));
  // No flash command for a refused copy; the page counter did not move.
  EXPECT_EQ(FlashCommands(), (std::vector<std::uint32_t>{0x5A000001, 0x5A000101}));
  EXPECT_EQ(summary.pages_refused, 2);
  EXPECT_EQ(summary.pages_programmed, 2);
}

TEST_F(LoaderOnCore, AfterPage511SetsBitOneAndResetsWithoutAReply) {
  Start();
  UploadAndGo();
  ASSERT_EQ(wire_->Receive(1), Bytes({0x43}));
  for (int k = 0; k < 512; ++k) {
    SendPage(Page(k), Xor(Page(k)));
    if (k < 511) {
      ASSERT_EQ(wire_->Receive(1), Bytes({0x59})) << "page " << k;
    }
  }
  ASSERT_TRUE(wire_->WaitForEnd(5s));
  EXPECT_EQ(wire_->ReceiveFor(50ms), Bytes{});  // no reply to page 511
  const Summary summary = wire_->Finish();
  for (int k : {0, 1, 255, 510, 511}) EXPECT_EQ(FlashPage(k), Page(k)) << "page " << k;
  const auto commands = FlashCommands();
  ASSERT_EQ(commands.size(), 513u);
  EXPECT_EQ(commands[0], 0x5A000001u);
  EXPECT_EQ(commands[1], 0x5A000101u);
  EXPECT_EQ(commands[511], 0x5A01FF01u);
  // The tail: the last write-page and its ready wait, the bit command, two ready waits, reset.
  const auto all = Accesses();
  ASSERT_GE(all.size(), 6u);
  const std::vector<BusAccess> tail(all.end() - 6, all.end());
  EXPECT_EQ(tail, (std::vector<BusAccess>{{true, kFlashCommand, 0x5A01FF01},
                                          {false, kFlashStatus, 1},
                                          {true, kFlashCommand, 0x5A00010B},
                                          {false, kFlashStatus, 1},
                                          {false, kFlashStatus, 1},
                                          {true, kResetControl, 0xA500000D}}));
  EXPECT_EQ(summary.ended_by, SessionEnd::Reset);
  EXPECT_TRUE(summary.reset_seen);
  EXPECT_EQ(summary.nvm_bits, 0x2u);
  EXPECT_EQ(summary.pages_programmed, 512);
  EXPECT_EQ(summary.pages_refused, 0);
}

// A byte lost on the line leaves the loader waiting for the page's 257th byte; one byte more
// completes the page with a checksum that cannot match, and the loader asks for it again.
TEST_F(LoaderOnCore, ALostByteLeavesTheLoaderWaitingUntilOneMoreByteCompletesThePage) {
  Options options;
  options.faults.push_back(*ParseFault("drop-byte:1:10"));
  Start(options);
  UploadAndGo();
  ASSERT_EQ(wire_->Receive(1), Bytes({0x43}));
  SendPage(Page(0), Xor(Page(0)));
  ASSERT_EQ(wire_->Receive(1), Bytes({0x59}));
  SendPage(Page(1), Xor(Page(1)));
  EXPECT_EQ(wire_->ReceiveFor(300ms), Bytes{});
  wire_->SendByte(0xEE);  // any value but the lost one
  ASSERT_EQ(wire_->Receive(1), Bytes({0x58}));
  SendPage(Page(1), Xor(Page(1)));
  ASSERT_EQ(wire_->Receive(1), Bytes({0x59}));
  calculator_->Stop();
  const Summary summary = wire_->Finish();
  EXPECT_EQ(FlashPage(1), Page(1));
  EXPECT_EQ(summary.pages_programmed, 2);
  EXPECT_EQ(summary.pages_refused, 1);
}

// Hang-ups in the page stream: after a reply, or in the middle of a page. The host's writes
// fail from then on; the page cut short is not programmed.
TEST_F(LoaderOnCore, AHangUpInThePageStreamLeavesTheLaterPagesAlone) {
  struct Case {
    const char* fault;
    Bytes replies;  // to pages 0, 1 and 2, sent one after the other
    int pages_programmed;
  };
  const Case cases[] = {
      {"hangup-after-page:1", {0x59, 0x59}, 2},
      {"hangup-in-page:1:100", {0x59}, 1},
      {"hangup-in-page:1:256", {0x59}, 1},  // the checksum byte never arrives
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    Options options;
    options.faults.push_back(*ParseFault(c.fault));
    Start(options);
    UploadAndGo();
    ASSERT_EQ(wire_->Receive(1), Bytes({0x43}));
    Bytes replies;
    for (int k = 0; k < 3 && replies.size() == static_cast<std::size_t>(k); ++k) {
      SendPage(Page(k), Xor(Page(k)));
      const Bytes reply = wire_->ReceiveWhileServing(1);
      replies.insert(replies.end(), reply.begin(), reply.end());
    }
    EXPECT_EQ(wire_->ReceiveWhileServing(1), Bytes{});
    EXPECT_EQ(replies, c.replies);
    EXPECT_TRUE(wire_->HostWritesFail());
    ASSERT_TRUE(wire_->WaitForEnd(2s));
    EXPECT_FALSE(wire_->EndOfStream());
    const Summary summary = wire_->Finish();
    EXPECT_EQ(summary.ended_by, SessionEnd::Hangup);
    EXPECT_EQ(summary.pages_programmed, c.pages_programmed);
    EXPECT_EQ(FlashPage(c.pages_programmed - 1), Page(c.pages_programmed - 1));
    EXPECT_EQ(FlashPage(c.pages_programmed), Bytes(256, 0xA5));
  }
}

// Faults of the line in the page stream, met by the real loader: a host that sends the next
// page after "Y" and the same page again after "X" hears these replies, and the flash holds
// these pages. Pages whose checksums all differ, so that a page taken one byte late shows.
TEST_F(LoaderOnCore, LineFaultsInThePageStreamReachTheLoaderAsOnARealLine) {
  const auto page = [](int k) {
    Bytes bytes(256);
    for (int i = 0; i < 255; ++i) bytes[i] = static_cast<std::uint8_t>(k * 7 + i * 13);
    bytes[255] = static_cast<std::uint8_t>(0x21 + k * 0x35);
    return bytes;
  };
  // Page k as a loader takes it when the stream runs one byte late: the checksum byte left
  // over from the copy before, then the page's first 255 bytes.
  const auto late = [&page](int k) {
    Bytes bytes = page(k);
    bytes.pop_back();
    bytes.insert(bytes.begin(), Xor(page(k)));
    return bytes;
  };
  const auto flipped = [&page](int k, int at, int at_too, std::uint8_t mask) {
    Bytes bytes = page(k);
    bytes[at] ^= mask;
    bytes[at_too] ^= mask;
    return bytes;
  };
  const Bytes old(256, 0xA5);
  constexpr int kPages = 4;
  struct Case {
    std::vector<const char*> faults;
    Bytes heard;               // everything the host got after the "C"
    std::vector<Bytes> flash;  // pages 0 to 3
  };
  const Case cases[] = {
      {{"extra-byte:1:0"},
       Bytes{'Y', 'X', 'Y', 'X', 'Y', 'X', 'Y'},
       {page(0), late(1), late(2), late(3)}},
      {{"extra-byte:1:256:00"},
       Bytes{'Y', 'X', 'Y', 'X', 'Y', 'X', 'Y'},
       {page(0), late(1), late(2), late(3)}},
      {{"drop-byte:1:10:2"}, Bytes{'Y'}, {page(0), old, old, old}},
      {{"flip-byte:2:7"}, Bytes{'Y', 'Y', 'X', 'Y', 'Y'}, {page(0), page(1), page(2), page(3)}},
      {{"flip-byte:2:7:04", "flip-byte:2:200:04"},
       Bytes{'Y', 'Y', 'Y', 'Y'},
       {page(0), page(1), flipped(2, 7, 200, 0x04), page(3)}},
      {{"stray-reply:1"}, Bytes{'Y', 'Y', 0xFF, 'Y', 'Y'}, {page(0), page(1), page(2), page(3)}},
      // The same faults at a number of the host's bytes, 257 a page: where the page forms strike.
      {{"extra-at:257"},
       Bytes{'Y', 'X', 'Y', 'X', 'Y', 'X', 'Y'},
       {page(0), late(1), late(2), late(3)}},
      {{"drop-at:267:2"}, Bytes{'Y'}, {page(0), old, old, old}},
      {{"flip-at:521"}, Bytes{'Y', 'Y', 'X', 'Y', 'Y'}, {page(0), page(1), page(2), page(3)}},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const char* fault : c.faults) name += std::string(fault) + " ";
    SCOPED_TRACE(name);
    Options options;
    for (const char* fault : c.faults) options.faults.push_back(*ParseFault(fault));
    Start(options);
    UploadAndGo();
    ASSERT_EQ(wire_->Receive(1), Bytes({0x43}));
    int k = 0;
    SendPage(page(k), Xor(page(k)));
    Bytes heard;
    while (heard.size() < c.heard.size()) {
      const Bytes reply = wire_->Receive(1);
      ASSERT_EQ(reply.size(), 1u) << "after " << heard.size() << " bytes";
      heard.push_back(reply[0]);
      if (reply[0] != 'X' && reply[0] != 'Y') continue;
      if (reply[0] == 'Y') ++k;
      if (k < kPages) SendPage(page(k), Xor(page(k)));
    }
    EXPECT_EQ(wire_->ReceiveFor(200ms), Bytes{});
    calculator_->Stop();
    wire_->Finish();
    EXPECT_EQ(heard, c.heard);
    for (int n = 0; n < kPages; ++n) EXPECT_EQ(FlashPage(n), c.flash[n]) << "page " << n;
  }
}

}  // namespace
}  // namespace tilmo::sim::test
