// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/verified_pages.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "protocol/crc32.h"
#include "protocol/tab.h"
#include "tests/support/fake_verifying_loader.h"
#include "tests/support/recording_progress.h"
#include "tests/support/sample_image.h"
#include "tests/support/scripted_channel.h"
#include "tests/support/virtual_monitor_clock.h"

namespace tilmo {
namespace {

using test::FakeVerifyingLoader;
using test::RecordingProgress;
using test::SampleImage;
using test::ScriptedChannel;
using test::VirtualClock;

constexpr std::int64_t kFrame = 268;

// The verifying loader, already running, with its "V" waiting.
struct Loader {
  VirtualClock clock;
  FakeVerifyingLoader fake;
  ScriptedChannel io{clock, fake.Responder()};
  RecordingProgress progress;

  Loader() { fake.Start(io); }
  VerifiedStreamReport Send(const TAB& image) {
    return SendVerifiedPages(io, image, progress, test::OnVirtualClock(clock));
  }
};

TAB Padded(const TAB& image) {
  TAB padded = image;
  padded.resize((image.size() + 255) / 256 * 256, 0x00);
  return padded;
}

TEST(Crc32, CheckValue) {
  const std::string check = "123456789";
  EXPECT_EQ(Crc32(std::span(reinterpret_cast<const std::uint8_t*>(check.data()), check.size())),
            0xCBF43926u);
  EXPECT_EQ(Crc32({}), 0u);
}

TEST(SendVerifiedPages, FramesOnTheWire) {
  Loader loader;
  const TAB image = SampleImage(300);
  ASSERT_TRUE(loader.Send(image).verified);
  const std::vector<std::uint8_t>& wire = loader.io.written;
  ASSERT_EQ(wire.size(), 2 * kFrame + 9) << "two frames, then \"G\" and the eight digits";
  // Page 1 of pages 0 to 1: sync, numbers low byte first, the file's tail and zeros, then a
  // CRC the loader checked, then the four zeros of the tail.
  const auto second = std::span(wire).subspan(kFrame, kFrame);
  EXPECT_EQ(std::vector<std::uint8_t>(second.begin(), second.begin() + 6),
            (std::vector<std::uint8_t>{0xA5, 0x5A, 0x01, 0x00, 0x01, 0x00}));
  EXPECT_TRUE(std::equal(image.begin() + 256, image.end(), second.begin() + 6));
  EXPECT_TRUE(std::all_of(second.begin() + 6 + 44, second.begin() + 6 + 256,
                          [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(std::vector<std::uint8_t>(second.end() - 4, second.end()),
            (std::vector<std::uint8_t>(4, 0x00)));
  EXPECT_EQ(loader.fake.refusals, 0);
}

// Each row: what the line or the loader does, and how the stream ends. The oracle is the fake's
// flash, its go-ahead and the report.
TEST(SendVerifiedPages, FaultsOfTheLineAndTheLoader) {
  const struct {
    const char* name;
    std::size_t length;
    std::function<void(FakeVerifyingLoader&)> arrange;
    TransferFault fault;
    int resends;
    std::int64_t sent;  // frames and flushes, 268 bytes each
  } cases[] = {
      {"a full image", 131072, [](auto&) {}, TransferFault::None, 0, 512},
      {"a short image", 1000, [](auto&) {}, TransferFault::None, 0, 4},
      {"a flipped byte", 1000, [](auto& f) { f.flip_at = 2 * kFrame + 100; }, TransferFault::None,
       1, 5},
      // The tail completes the frame, which the loader refuses.
      {"a lost byte", 1000, [](auto& f) { f.lose_at = kFrame + 30; }, TransferFault::None, 1, 5},
      // The tail is not enough: the flush completes the frame.
      {"five lost bytes", 1000,
       [](auto& f) {
         f.lose_at = kFrame + 30;
         f.lose_count = 5;
       },
       TransferFault::None, 1, 6},
      {"an extra byte", 1000, [](auto& f) { f.extra_at = 3 * kFrame + 7; }, TransferFault::None, 1,
       5},
      // The loader skips the flush while it waits for a sync; the page goes again and gets the
      // "Y" of a repeat.
      {"a lost Y", 1000, [](auto& f) { f.lose_reply = 1; }, TransferFault::None, 1, 6},
      // The CRC report answers the last page.
      {"the last page's Y lost", 1000, [](auto& f) { f.lose_reply = 3; }, TransferFault::None, 0,
       4},
      // The host takes the stray "Y" for page 2 and sends page 3; the "X 2" sends it back to 2,
      // and the stream runs one answer ahead of the loader to the end.
      {"a stray Y ahead of an X", 1000,
       [](auto& f) {
         f.flip_at = 2 * kFrame + 100;
         f.stray_ahead_of_reply = 2;
       },
       TransferFault::None, 3, 7},
      {"a wrong CRC report", 1000, [](auto& f) { f.wrong_reports = 1; }, TransferFault::CrcMismatch,
       0, 4},
      {"no D after the go-ahead", 1000, [](auto& f) { f.done_lost = true; }, TransferFault::NoDone,
       0, 4},
      {"a hang-up after page 1", 1000, [](auto& f) { f.hang_up_after_reply = 1; },
       TransferFault::NoAck, 0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Loader loader;
    c.arrange(loader.fake);
    const TAB image = SampleImage(c.length);
    const TAB padded = Padded(image);
    const int pages = static_cast<int>(padded.size() / 256);
    const VerifiedStreamReport report = loader.Send(image);
    EXPECT_EQ(report.stream.fault, c.fault);
    EXPECT_EQ(report.verified, c.fault == TransferFault::None);
    EXPECT_EQ(report.stream.pages, pages);
    EXPECT_EQ(report.image_crc, Crc32(padded));
    EXPECT_EQ(loader.progress.announced_pages, pages);
    EXPECT_EQ(loader.progress.resends, c.resends);
    // Without a "D" the go-ahead is followed by an "N": a loader still waiting for a digit the
    // line lost resets on it with the bit clear.
    const std::int64_t no = c.fault == TransferFault::NoDone ? 1 : 0;
    EXPECT_EQ(std::ssize(loader.io.written),
              c.sent * kFrame + std::ssize(loader.fake.go_ahead) + no);
    if (no) {
      EXPECT_EQ(loader.io.written.back(), 'N');
    }
    const std::string digits = loader.fake.report.empty() ? "" : loader.fake.report.substr(1);
    switch (c.fault) {
      case TransferFault::None:
      case TransferFault::NoDone:
        EXPECT_TRUE(std::equal(padded.begin(), padded.end(), loader.fake.flash.begin()));
        EXPECT_EQ(loader.fake.go_ahead, "G" + digits);
        EXPECT_EQ(report.stream.confirmed, pages);
        EXPECT_TRUE(report.crc_received);
        EXPECT_EQ(report.device_crc, report.image_crc);
        EXPECT_EQ(loader.fake.boot_bit, pages == 512);
        break;
      case TransferFault::CrcMismatch:
        EXPECT_EQ(loader.fake.go_ahead, "N");
        EXPECT_TRUE(loader.fake.reset);
        EXPECT_FALSE(loader.fake.boot_bit);
        EXPECT_NE(report.device_crc, report.image_crc);
        break;
      default:
        EXPECT_EQ(loader.io.EndCause().end, ChannelEnd::HungUp);
        EXPECT_EQ(report.stream.confirmed, 2);
        EXPECT_EQ(loader.fake.go_ahead, "");
        EXPECT_FALSE(loader.fake.boot_bit);
        break;
    }
  }
}

TEST(SendVerifiedPages, OnlyTheLoadersVOpensTheStream) {
  VirtualClock clock;
  ScriptedChannel io(clock);
  io.Answer("C");  // the classic loader's start
  RecordingProgress progress;
  EXPECT_EQ(SendVerifiedPages(io, SampleImage(300), progress).stream.fault, TransferFault::NoStart);
  EXPECT_TRUE(io.written.empty());
  EXPECT_TRUE(progress.events.empty());
}

}  // namespace
}  // namespace tilmo
