// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/classic_pages.h"
#include "protocol/last_page_probe.h"
#include "protocol/realign_filler.h"
#include "protocol/tab.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fake_calculator.h"
#include "tests/support/recording_progress.h"
#include "tests/support/sample_image.h"
#include "tests/support/scripted_channel.h"
#include "tests/support/virtual_monitor_clock.h"

namespace tilmo {
namespace {

using test::FakeCalculator;
using test::RecordingProgress;
using test::SampleImage;
using test::ScriptedChannel;
using test::VirtualClock;

// The classic loader, already running, with its "C" waiting.
struct Loader {
  VirtualClock clock;
  FakeCalculator calculator;
  ScriptedChannel io{clock, calculator.Responder()};
  RecordingProgress progress;

  Loader() {
    calculator.loader_running = true;
    io.Answer(std::uint8_t{'C'});
  }
  ClassicStreamReport Send(const TAB& image) {
    return SendClassicPages(io, image, progress, test::OnVirtualClock(clock));
  }
  const std::vector<std::uint8_t>& Received() const { return calculator.stream; }
};

std::vector<std::uint8_t> WirePage(std::span<const std::uint8_t> page) {
  std::vector<std::uint8_t> wire(page.begin(), page.end());
  wire.push_back(PageChecksum(page));
  return wire;
}

TEST(PageChecksum, IsTheXorOfThePage) {
  std::vector<std::uint8_t> zeros(256, 0), all(256), one(256, 0);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  one[77] = 0x37;
  EXPECT_EQ(PageChecksum(zeros), 0x00);
  EXPECT_EQ(PageChecksum(all), 0x00);
  EXPECT_EQ(PageChecksum(one), 0x37);
  EXPECT_EQ(PageChecksum(std::vector<std::uint8_t>(256, 0xA5)), 0x00);
}

// A full image whose last page is mostly the zero fill of a shorter system, as real images are.
TAB ZeroTailImage() {
  TAB image = SampleImage(131072);
  std::fill(image.begin() + 511 * 256 + 40, image.end(), 0x00);
  return image;
}

TEST(SendClassicPages, FullImageEndsInTheLoadersSilenceProbedTwice) {
  Loader loader;
  const TAB image = ZeroTailImage();
  const ClassicStreamReport report = loader.Send(image);
  EXPECT_EQ(report.stream.fault, TransferFault::None);
  EXPECT_TRUE(report.last_page_confirmed);

  std::vector<std::uint8_t> expected;
  for (std::size_t i = 0; i < 512; ++i) {
    const auto wire = WirePage(std::span(image).subspan(i * 256, 256));
    expected.insert(expected.end(), wire.begin(), wire.end());
  }
  // The silence after the last page is probed with a byte found nowhere in that page, then with
  // one that no two lost bytes of it could turn into a matching checksum.
  const auto last = std::span(image).subspan(511 * 256, 256);
  const std::optional<std::uint8_t> first = ProbeByteFor(last, PageChecksum(last));
  ASSERT_TRUE(first.has_value());
  const std::optional<std::uint8_t> second = SecondProbeByteFor(last, PageChecksum(last), *first);
  ASSERT_TRUE(second.has_value());
  expected.push_back(*first);
  expected.push_back(*second);
  EXPECT_EQ(loader.Received(), expected);
  EXPECT_EQ(loader.calculator.flash, image);
  EXPECT_EQ(loader.progress.announced_pages, 512);
  EXPECT_EQ(loader.progress.pages_sent.front(), 0);
  EXPECT_EQ(loader.progress.pages_sent.back(), 511);
  EXPECT_EQ(loader.progress.pages_sent.size(), 512u);
  EXPECT_EQ(loader.io.waits, (std::vector<std::int32_t>{512, 1024, 1024}))
      << "half a second after the last page, then as long as a page's answer for each probe's";
}

TEST(SendClassicPages, ShortImagesArePaddedAndEveryPageIsAnswered) {
  const struct {
    std::size_t length;
    int pages;
  } cases[] = {{300, 2}, {1000, 4}, {1024, 4}, {1025, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    Loader loader;
    const TAB image = SampleImage(c.length);
    EXPECT_EQ(loader.Send(image).stream.fault, TransferFault::None);
    EXPECT_EQ(loader.Received().size(), 257u * c.pages);
    EXPECT_EQ(loader.progress.announced_pages, c.pages);
    // The last page carries the file's tail, then zeros.
    std::vector<std::uint8_t> last(image.begin() + (c.pages - 1) * 256, image.end());
    last.resize(256, 0x00);
    EXPECT_EQ(std::vector<std::uint8_t>(loader.Received().end() - 257, loader.Received().end()),
              WirePage(last));
  }
}

TEST(SendClassicPages, EmptyImageSendsNoPage) {
  Loader loader;
  EXPECT_EQ(loader.Send({}).stream.fault, TransferFault::None);
  EXPECT_TRUE(loader.Received().empty());
  EXPECT_EQ(loader.progress.announced_pages, 0);
}

// What goes out between a refusal and the page's next copy: 256 filler bytes that no frame can
// match, then the byte that completes a frame with them, so that the loader refuses that frame
// whether it held a stray byte or not, and then waits for a whole page.
std::vector<std::uint8_t> Filler(const std::vector<std::uint8_t>& refused) {
  const RealignFiller made = RealignFillerFor(std::span(refused).first(256), refused.back());
  std::vector<std::uint8_t> filler(made.bytes.begin(), made.bytes.end());
  filler.push_back(made.completion);
  return filler;
}

TEST(SendClassicPages, RefusedPageGoesAgainAfterTheFillerWithTheSameProgress) {
  Loader loader;
  // The page, then the filler frame, are each refused twice.
  loader.calculator.page_replies = {'Y', 'X', 'X', 'X', 'X', 'Y'};
  const TAB image = SampleImage(512);
  EXPECT_EQ(loader.Send(image).stream.fault, TransferFault::None);
  const std::vector<std::uint8_t> first = WirePage(std::span(image).subspan(0, 256));
  const std::vector<std::uint8_t> second = WirePage(std::span(image).subspan(256, 256));
  const std::vector<std::uint8_t> filler = Filler(second);
  std::vector<std::uint8_t> expected = first;
  for (const auto* piece : {&second, &filler, &second, &filler, &second}) {
    expected.insert(expected.end(), piece->begin(), piece->end());
  }
  EXPECT_EQ(loader.Received(), expected);
  EXPECT_EQ(loader.progress.pages_sent, (std::vector<int>{0, 1, 1, 1}));
  EXPECT_EQ(loader.progress.resends, 2);
}

TEST(SendClassicPages, Failures) {
  const struct {
    const char* name;
    std::size_t length;
    std::deque<int> replies;
    std::size_t pages_sent;
    TransferFault fault;
  } cases[] = {
      {"silence after a middle page", 1024, {'Y', -1}, 2, TransferFault::NoAck},
      // Only a full image may end in silence; a shorter one's last page is always answered.
      {"silence after a short image's last page", 512, {'Y', -1}, 2, TransferFault::NoAck},
      // Each send refused, and each filler between them.
      {"endless refusals", 512, std::deque<int>(40, 'X'), 2 * kMaxPageSends - 1,
       TransferFault::TooManyRetries},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Loader loader;
    loader.calculator.page_replies = c.replies;
    const ClassicStreamReport report = loader.Send(SampleImage(c.length));
    EXPECT_EQ(report.stream.fault, c.fault);
    EXPECT_EQ(loader.Received().size(), 257u * c.pages_sent);
  }
}

TEST(SendClassicPages, OnlyTheStartByteOpensTheStream) {
  for (const char* first : {"", "Y", "\x06"}) {
    SCOPED_TRACE(first);
    VirtualClock clock;
    ScriptedChannel io(clock);
    if (*first != 0) {
      io.Answer(first);
      io.Answer("C");  // too late: a single read decides
    }
    RecordingProgress progress;
    EXPECT_EQ(SendClassicPages(io, SampleImage(300), progress).stream.fault,
              TransferFault::NoStart);
    EXPECT_TRUE(io.writes.empty());
    EXPECT_TRUE(progress.events.empty()) << "the bar and the status line are untouched";
  }
}

TEST(SendClassicPages, EndOfAFullImage) {
  const struct {
    const char* name;
    bool zero_tail;
    bool hang_up_at_reset;
    bool hang_up_ends_session;
    bool confirmed;
  } cases[] = {
      {"the loader resets", true, false, false, true},
      {"the emulator hangs up at the reset", false, true, true, true},
      // The pairs of a page of varied bytes cover every value: no second probe is safe, and the
      // silence after the first may be the reset as well as a wait for two more bytes.
      {"a varied last page, the loader resets", false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Loader loader;
    loader.calculator.hang_up_at_reset = c.hang_up_at_reset;
    loader.io.hang_up_ends_session = c.hang_up_ends_session;
    const TAB image = c.zero_tail ? ZeroTailImage() : SampleImage(131072);
    const ClassicStreamReport report = loader.Send(image);
    EXPECT_EQ(report.stream.fault, TransferFault::None);
    EXPECT_EQ(loader.calculator.flash, image);
    EXPECT_TRUE(loader.calculator.reset);
    EXPECT_EQ(report.stream.confirmed, 512);
    EXPECT_EQ(report.last_page_confirmed, c.confirmed);
  }
}

// Bytes of a full image's last page lost: a probe completes the loader's frame with a checksum
// that cannot match, and its refusal ends the stream there. Sending the page again could pass
// with one noise byte in front of it and start what the loader holds: the boot bit stays clear.
TEST(SendClassicPages, LostBytesOfTheLastPageEndTheStreamWithTheBitClear) {
  const struct {
    const char* name;
    bool zero_tail;
    int lost_offset;
    int lost_count;
  } cases[] = {
      {"a data byte of the last page lost", true, 10, 1},
      {"the last page's first byte lost", true, 0, 1},
      {"the last page's checksum lost", true, 256, 1},
      {"two bytes of the last page lost", true, 100, 2},
      {"the data's last byte and the checksum lost", true, 255, 2},
      {"a varied last page, one byte lost", false, 10, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Loader loader;
    loader.calculator.lost_byte_of_last_page = c.lost_offset;
    loader.calculator.lost_bytes_of_last_page = c.lost_count;
    const TAB image = c.zero_tail ? ZeroTailImage() : SampleImage(131072);
    const ClassicStreamReport report = loader.Send(image);
    EXPECT_EQ(report.stream.fault, TransferFault::LastPageRefused);
    EXPECT_EQ(report.stream.failed_page, 511);
    EXPECT_EQ(report.stream.confirmed, 511);
    EXPECT_EQ(loader.calculator.refusals, 1);
    EXPECT_FALSE(loader.calculator.reset);
    EXPECT_EQ(loader.calculator.flash.size(), 511u * 256);
  }
}

// A loader's "Y" read as "X": the host realigns and sends the page again, and the loader takes
// it as the next. Where that makes the host's page its 512th, it restarts and answers nothing:
// the stream fails, and says that the calculator may have restarted into a damaged system.
TEST(SendClassicPages, AGarbledAnswerThatMayHaveShiftedTheLoaderIsSaid) {
  const struct {
    const char* name;
    int garbled_frame;
    TransferFault fault;
    int failed_page;
    bool may_have_restarted;
  } cases[] = {
      {"page 100's answer", 100, TransferFault::NoAck, 510, true},
      {"page 510's answer", 510, TransferFault::NoAck, 510, true},
      // The loader's own refusal, not a garbled "Y": the silence at the end says nothing more.
      {"no answer garbled", -1, TransferFault::None, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Loader loader;
    loader.calculator.garbled_reply_frame = c.garbled_frame;
    const ClassicStreamReport report = loader.Send(ZeroTailImage());
    EXPECT_EQ(report.stream.fault, c.fault);
    EXPECT_EQ(report.stream.failed_page, c.failed_page);
    EXPECT_EQ(report.may_have_restarted, c.may_have_restarted);
  }
  // Silence after a refusal far from the end is no such sign.
  Loader loader;
  loader.calculator.page_replies = {'Y', 'X', 'X', 'Y', -1};
  const ClassicStreamReport report = loader.Send(SampleImage(5 * 256));
  EXPECT_EQ(report.stream.fault, TransferFault::NoAck);
  EXPECT_FALSE(report.may_have_restarted);
}

TEST(SendClassicPages, TwoBytesLostFromAVariedLastPageAreNotCalledConfirmed) {
  Loader loader;
  loader.calculator.lost_byte_of_last_page = 30;
  loader.calculator.lost_bytes_of_last_page = 2;
  const ClassicStreamReport report = loader.Send(SampleImage(131072));
  EXPECT_EQ(report.stream.fault, TransferFault::None);
  EXPECT_FALSE(report.last_page_confirmed);
  EXPECT_FALSE(loader.calculator.reset) << "the loader still waits for the rest of the page";
  EXPECT_EQ(loader.calculator.flash.size(), 511u * 256);
}

// The line adds a byte or the loader's answers carry a stray one: the page counts of the two
// sides must never part without the stream failing before the loader could start a wrong system.
TEST(SendClassicPages, StrayBytesOnTheLine) {
  const struct {
    const char* name;
    int extra_byte_page;
    int stray_after_page;
    std::uint8_t stray_byte;
    int silent_after_page;
    TransferFault fault;
    int failed_page;
    std::size_t good_pages;  // pages of the flash that are the image's
  } cases[] = {
      {"noise ahead of a page's answer is skipped", -1, 3, 0x3F, -1, TransferFault::None, -1, 512},
      {"noise and then silence", -1, 3, 0x3F, 4, TransferFault::Noise, 4, 4},
      // A stray "X" right after a "Y": the host resends the next page, and the loader's real
      // answer to its first copy comes while the host waits for the line to go quiet.
      {"a stray X after a page's answer", -1, 3, 'X', -1, TransferFault::TwoAnswers, 4, 5},
      // A stray "Y": the host runs one answer ahead of the loader, which then answers the host's
      // last page with the "Y" meant for the one before.
      {"a stray Y after a page's answer", -1, 3, 'Y', -1, TransferFault::OutOfStep, 511, 511},
      // An extra byte: the loader refuses the page and keeps the frame's last byte as the first
      // of the next frame; the filler after the refusal finds it one byte ahead.
      {"an extra byte in the first page", 0, -1, 0, -1, TransferFault::LostStep, 0, 0},
      {"an extra byte in a middle page", 100, -1, 0, -1, TransferFault::LostStep, 100, 100},
      {"an extra byte in page 510", 510, -1, 0, -1, TransferFault::LostStep, 510, 510},
      // At the last page of a full image the refusal itself ends the stream.
      {"an extra byte in the last page", 511, -1, 0, -1, TransferFault::LastPageRefused, 511, 511},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Loader loader;
    loader.calculator.extra_byte_page = c.extra_byte_page;
    loader.calculator.extra_byte_offset = 17;
    loader.calculator.stray_after_page = c.stray_after_page;
    loader.calculator.stray_byte = c.stray_byte;
    loader.calculator.silent_after_page = c.silent_after_page;
    const TAB image = ZeroTailImage();
    const ClassicStreamReport report = loader.Send(image);
    EXPECT_EQ(report.stream.fault, c.fault);
    EXPECT_EQ(report.stream.failed_page, c.failed_page);
    if (c.fault == TransferFault::Noise) {
      EXPECT_EQ(report.stream.stray_bytes, 1);
    }
    const std::vector<std::uint8_t>& flash = loader.calculator.flash;
    ASSERT_GE(flash.size(), c.good_pages * 256);
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + c.good_pages * 256, flash.begin()));
    if (c.fault != TransferFault::None) {
      EXPECT_FALSE(loader.calculator.reset && flash != image)
          << "a wrong system must never be programmed whole and started";
    }
  }
}

// A stray "Y" just ahead of the loader's "X": the host takes the page as accepted. After a middle
// page, the real "X" answers the next one; after the last page of a short image nothing follows,
// so the line must stay quiet there, or the page the loader refused would end in a success.
TEST(SendClassicPages, AStrayYAheadOfARefusalIsNeverASuccess) {
  const struct {
    const char* name;
    int refused_page;
    TransferFault fault;
    int failed_page;
  } cases[] = {
      {"the last page of a short image", 2, TransferFault::TwoAnswers, 2},
      {"a middle page", 1, TransferFault::TwoAnswers, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Loader loader;
    for (int page = 0; page < 3; ++page) {
      loader.calculator.page_replies.push_back(page == c.refused_page ? 'X' : 'Y');
    }
    loader.calculator.stray_after_page = c.refused_page;
    loader.calculator.stray_byte = 'Y';
    loader.calculator.stray_ahead = true;
    const ClassicStreamReport report = loader.Send(SampleImage(3 * 256));
    EXPECT_EQ(report.stream.fault, c.fault);
    EXPECT_EQ(report.stream.failed_page, c.failed_page);
  }
}

// An emulator's pipe closes at the calculator's reset, and also when the emulator dies: a close
// while the last page is still unread is no reset. The checksum waits for it on a pipe.
TEST(SendClassicPages, AnEmulatorThatClosesBeforeTakingTheLastPageIsNoReset) {
  const struct {
    const char* name;
    int close_after;
    TransferFault fault;
  } cases[] = {
      {"closed after 100 bytes of the last page", 100, TransferFault::NoAck},
      {"closed with only the checksum unread", 256, TransferFault::NoAck},
      {"closed at the reset", -1, TransferFault::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Loader loader;
    loader.calculator.hang_up_at_reset = true;
    loader.calculator.close_in_last_page = c.close_after;
    loader.io.hang_up_ends_session = true;
    const TAB image = ZeroTailImage();
    const ClassicStreamReport report = loader.Send(image);
    EXPECT_EQ(report.stream.fault, c.fault);
    EXPECT_EQ(loader.calculator.reset, c.fault == TransferFault::None);
    if (c.close_after >= 0) {
      EXPECT_EQ(loader.Received().size(), 511u * 257 + 256) << "the checksum held back";
    }
  }
}

TEST(SendClassicPages, LastPageOfAFullImageThatIsNotTakenFails) {
  const struct {
    const char* name;
    std::int64_t fail_at_byte;  // the write that would carry this byte of the stream fails
    bool hang_up_ends_session;
  } cases[] = {
      {"the last page cannot be written", 511 * 257, true},
      {"the last checksum cannot be written", 511 * 257 + 256, true},
      // A serial port that goes away is no reset: a calculator's reset never closes it.
      {"the serial line hangs up after the last page", -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Loader loader;
    loader.calculator.hang_up_at_reset = true;
    loader.io.fail_write_at_byte = c.fail_at_byte;
    loader.io.hang_up_ends_session = c.hang_up_ends_session;
    const ClassicStreamReport report =
        SendClassicPages(loader.io, SampleImage(131072), loader.progress);
    EXPECT_EQ(report.stream.fault, TransferFault::NoAck);
    EXPECT_EQ(report.stream.confirmed, 511);
  }
}

// An extra byte equal to the page's checksum makes the shifted frame pass the XOR check: the
// loader programs the page one byte late and answers "Y". The next page's refusal finds the
// loader a byte ahead, and the stream stops before the loader could get the last page.
TEST(SendClassicPages, AShiftedPageThatPassesItsCheckIsFoundAtTheNextRefusal) {
  const struct {
    int page;
    TransferFault fault;
  } cases[] = {{100, TransferFault::LostStep}, {510, TransferFault::LastPageRefused}};
  for (const auto& [page, fault] : cases) {
    SCOPED_TRACE(page);
    Loader loader;
    const TAB image = ZeroTailImage();
    loader.calculator.extra_byte_page = page;
    loader.calculator.extra_byte_offset = 17;
    loader.calculator.extra_byte = PageChecksum(std::span(image).subspan(page * 256, 256));
    const ClassicStreamReport report = loader.Send(image);
    EXPECT_EQ(report.stream.fault, fault);
    EXPECT_EQ(report.stream.failed_page, page + 1);
    EXPECT_FALSE(loader.calculator.reset);
  }
}

TEST(SendClassicPages, ProbeIsSkippedWhenTheLastPageHoldsEveryValue) {
  TAB image = SampleImage(131072);
  for (int i = 0; i < 256; ++i) image[511 * 256 + i] = static_cast<std::uint8_t>(i);
  Loader loader;
  const ClassicStreamReport report = loader.Send(image);
  EXPECT_EQ(report.stream.fault, TransferFault::None);
  EXPECT_FALSE(report.last_page_confirmed);
  EXPECT_EQ(loader.Received().size(), 512u * 257) << "no probe";
  ASSERT_EQ(loader.io.notes.size(), 1u);
  EXPECT_NE(loader.io.notes[0].find("no probe"), std::string::npos);
}

TEST(ProbeByteFor, IsNeitherInThePageNorItsChecksum) {
  std::vector<std::uint8_t> page(256);
  for (int i = 0; i < 256; ++i) page[i] = static_cast<std::uint8_t>(i == 0xFF ? 0 : i);
  // 0xFF is the only value missing from the page; the checksum takes it too.
  EXPECT_EQ(ProbeByteFor(page, 0xFF), std::nullopt);
  EXPECT_EQ(ProbeByteFor(page, 0x00), std::optional<std::uint8_t>(0xFF));
  // Bytes above the ASCII range come first, the monitor's own bytes last.
  EXPECT_EQ(ProbeByteFor(std::vector<std::uint8_t>(256, 0xFF), 0x00),
            std::optional<std::uint8_t>(0xFE));
}

TEST(SecondProbeByteFor, NoTwoLostBytesCanMakeItsChecksumMatch) {
  // A page of zeros: two lost bytes XOR to 0, so the second probe must differ from the first.
  const std::vector<std::uint8_t> zeros(256, 0x00);
  EXPECT_EQ(SecondProbeByteFor(zeros, 0x00, 0xFF), std::optional<std::uint8_t>(0xFE));
  // Two values: pairs XOR to 0 (each value is there twice) or to their XOR.
  std::vector<std::uint8_t> two(256, 0x00);
  two[9] = 0x01;
  const std::optional<std::uint8_t> probe = SecondProbeByteFor(two, 0x01, 0xFF);
  ASSERT_TRUE(probe.has_value());
  for (const std::uint8_t pair : {0x00, 0x01}) EXPECT_NE(*probe, pair ^ 0xFF);
  // Every value once: every XOR of two places occurs.
  std::vector<std::uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(SecondProbeByteFor(all, 0x00, 0x12), std::nullopt);
}

}  // namespace
}  // namespace tilmo
