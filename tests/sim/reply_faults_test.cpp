// SPDX-License-Identifier: GPL-2.0-or-later
// The line's faults on the calculator's side of the page stream, met by the real page loader on
// the core and a hand-written host: a reply byte garbled on its way, a clean close after part of
// a page, a reply byte held back. What the host gets, and when, as bounds; what the flash holds.
#include <gtest/gtest.h>

#include <mutex>
#include <numeric>

#include "device/page_loader.h"
#include "tests/sim/wire.h"

namespace tilmo::sim::test {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kDbguReceive = 0xFFFFF218;
constexpr int kPages = 4;

// Pages whose checksums all differ, so that a page written in another slot shows.
Bytes Page(int k) {
  Bytes bytes(256);
  for (int i = 0; i < 255; ++i) bytes[i] = static_cast<std::uint8_t>(k * 7 + i * 13);
  bytes[255] = static_cast<std::uint8_t>(0x21 + k * 0x35);
  return bytes;
}

std::uint8_t Xor(const Bytes& page) {
  return std::accumulate(page.begin(), page.end(), std::uint8_t{0},
                         [](std::uint8_t a, std::uint8_t b) { return std::uint8_t(a ^ b); });
}

Bytes Frame(int k) {
  Bytes frame = Page(k);
  frame.push_back(Xor(frame));
  return frame;
}

class ReplyFaults : public ::testing::Test {
 protected:
  void Start(const std::vector<const char*>& faults, int baud = 0) {
    wire_.reset();  // it still refers to the calculator it served
    Options options;
    options.baud = baud;
    for (const char* fault : faults) options.faults.push_back(ParseFault(fault).value());
    options.on_peripheral_access = [this](const BusAccess& access) {
      std::lock_guard lock(mutex_);
      taken_ += !access.write && access.address == kDbguReceive;
    };
    calculator_ = std::make_unique<VirtualCalculator>(std::move(options));
    calculator_->LoadFlash(Bytes(kDefaultFlashPages * 256, 0xA5));
    wire_ = std::make_unique<Wire>(*calculator_);
    ASSERT_EQ(wire_->UploadAndGo(PageLoaderImage), "");
    {
      std::lock_guard lock(mutex_);
      taken_ = 0;  // the page loader's own bytes from here on
    }
  }

  // The page stream as a host runs it that sends the next page after it hears a "Y" and the
  // same page again after anything else; everything it heard after the "C".
  Bytes RunPages(std::size_t replies) {
    if (wire_->Receive(1) != Bytes{'C'}) return {};
    int k = 0;
    wire_->Send(Frame(k));
    Bytes heard;
    while (heard.size() < replies) {
      const Bytes reply = wire_->Receive(1);
      if (reply.empty()) break;
      heard.push_back(reply[0]);
      if (reply[0] == 'Y') ++k;
      if (k < kPages) wire_->Send(Frame(k));
    }
    return heard;
  }

  Bytes FlashPage(int k) const {
    const auto flash = calculator_->Flash();
    return Bytes(flash.begin() + k * 256, flash.begin() + (k + 1) * 256);
  }
  int Taken() {
    std::lock_guard lock(mutex_);
    return taken_;
  }

  std::unique_ptr<VirtualCalculator> calculator_;
  std::unique_ptr<Wire> wire_;
  std::mutex mutex_;
  int taken_ = 0;  // bytes the running code took off the line
};

// Byte 0 is the loader's "C", byte k + 1 its reply to page k (no page refused before).
TEST_F(ReplyFaults, AGarbledReplyMisleadsTheHostWhileTheLoaderGoesOn) {
  const Bytes old(256, 0xA5);
  struct Case {
    std::vector<const char*> faults;
    Bytes heard;
    std::vector<Bytes> flash;  // pages 0 to 4
  };
  const Case cases[] = {
      // A "Y" read as "X": the host sends page 1 again, which the loader, a page ahead, writes
      // in slot 2; every later page lands one slot late.
      {{"garble-reply:2"},
       {'Y', 'X', 'Y', 'Y', 'Y'},
       {Page(0), Page(1), Page(1), Page(2), Page(3)}},
      // An "X" read as "Y" after a refusal: the host goes on, the loader writes page 2 in slot 1.
      {{"bad-checksum:1", "garble-reply:2"},
       {'Y', 'Y', 'Y', 'Y'},
       {Page(0), Page(2), Page(3), old, old}},
      // Any other byte: the host sends the page again, which the loader takes as the next one.
      {{"garble-reply:1:ff"},
       {0xA6, 'Y', 'Y', 'Y', 'Y'},
       {Page(0), Page(0), Page(1), Page(2), Page(3)}},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const char* fault : c.faults) name += std::string(fault) + " ";
    SCOPED_TRACE(name);
    Start(c.faults);
    EXPECT_EQ(RunPages(c.heard.size()), c.heard);
    EXPECT_EQ(wire_->ReceiveFor(200ms), Bytes{});
    calculator_->Stop();
    const Summary summary = wire_->Finish();
    EXPECT_EQ(summary.faults.size(), c.faults.size());
    for (int n = 0; n < 5; ++n) EXPECT_EQ(FlashPage(n), c.flash[n]) << "page " << n;
  }
}

}  // namespace
}  // namespace tilmo::sim::test
