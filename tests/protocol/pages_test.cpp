#include "protocol/pages.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/recording_progress.h"
#include "tests/support/scripted_channel.h"

namespace tilmo {
namespace {

using test::RecordingProgress;
using test::ScriptedChannel;
using test::VirtualClock;

std::vector<std::uint8_t> Counting(std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + 1);
  return bytes;
}

// The page loader as the stream sees it: "C" first, then a reply per page of 257 bytes. The
// script's replies come first; after them every page gets "Y", except that a full image's
// last page gets no answer, as the loader resets instead.
struct Loader {
  VirtualClock clock;
  std::deque<int> replies;  // -1: silence
  bool silent_after_512 = true;
  std::vector<std::uint8_t> received;
  int pages_answered = 0;
  ScriptedChannel io{clock, [this](ScriptedChannel& far, std::span<const std::uint8_t> bytes) {
                       received.insert(received.end(), bytes.begin(), bytes.end());
                       if (received.size() % 257 != 0) return;
                       int reply = 'Y';
                       if (!replies.empty()) {
                         reply = replies.front();
                         replies.pop_front();
                       } else if (silent_after_512 && ++pages_answered == 512) {
                         reply = -1;
                       }
                       if (reply >= 0) far.Answer(static_cast<std::uint8_t>(reply));
                     }};
  RecordingProgress progress;

  Loader() { io.Answer(std::uint8_t{'C'}); }
  PageStreamReport Send(const TAB& image) { return SendPages(io, image, progress); }
};

// Pages that leave some byte values out, as most pages do, so that a probe byte exists.
std::vector<std::uint8_t> Varied(std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  for (std::size_t i = 0; i < length; ++i) {
    bytes[i] = static_cast<std::uint8_t>((i % 251) * 7 + i / 4096);
  }
  return bytes;
}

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

TEST(SendPages, FullImageEndsInTheLoadersSilence) {
  Loader loader;
  const TAB image = Varied(131072);
  EXPECT_EQ(loader.Send(image).fault, TransferFault::None);

  std::vector<std::uint8_t> expected;
  for (std::size_t i = 0; i < 512; ++i) {
    const auto wire = WirePage(std::span(image).subspan(i * 256, 256));
    expected.insert(expected.end(), wire.begin(), wire.end());
  }
  // The silence after the last page is probed with one byte found nowhere in that page.
  const auto last = std::span(image).subspan(511 * 256, 256);
  const std::optional<std::uint8_t> probe = ProbeByteFor(last, PageChecksum(last));
  ASSERT_TRUE(probe.has_value());
  expected.push_back(*probe);
  EXPECT_EQ(loader.received, expected);
  EXPECT_EQ(loader.progress.announced_pages, 512);
  EXPECT_EQ(loader.progress.pages_sent.front(), 0);
  EXPECT_EQ(loader.progress.pages_sent.back(), 511);
  EXPECT_EQ(loader.progress.pages_sent.size(), 512u);
  EXPECT_EQ(loader.io.waits, (std::vector<std::int32_t>{1024, 256}))
      << "two waits: a second after the last page, a quarter second after the probe";
}

TEST(SendPages, ShortImagesArePaddedAndEveryPageIsAnswered) {
  const struct {
    std::size_t length;
    int pages;
  } cases[] = {{300, 2}, {1000, 4}, {1024, 4}, {1025, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    Loader loader;
    const TAB image = Counting(c.length);
    EXPECT_EQ(loader.Send(image).fault, TransferFault::None);
    EXPECT_EQ(loader.received.size(), 257u * c.pages);
    EXPECT_EQ(loader.progress.announced_pages, c.pages);
    // The last page carries the file's tail, then zeros.
    std::vector<std::uint8_t> last(image.begin() + (c.pages - 1) * 256, image.end());
    last.resize(256, 0x00);
    EXPECT_EQ(std::vector<std::uint8_t>(loader.received.end() - 257, loader.received.end()),
              WirePage(last));
  }
}

TEST(SendPages, EmptyImageSendsNoPage) {
  Loader loader;
  EXPECT_EQ(loader.Send({}).fault, TransferFault::None);
  EXPECT_TRUE(loader.received.empty());
  EXPECT_EQ(loader.progress.announced_pages, 0);
}

TEST(SendPages, RefusedPageGoesAgainWithTheSameProgress) {
  Loader loader;
  loader.replies = {'Y', 'X', 'X', 'Y'};
  const TAB image = Counting(512);
  EXPECT_EQ(loader.Send(image).fault, TransferFault::None);
  ASSERT_EQ(loader.received.size(), 257u * 4);
  const std::vector<std::uint8_t> second = WirePage(std::span(image).subspan(256, 256));
  for (int copy = 1; copy <= 3; ++copy) {
    EXPECT_EQ(std::vector<std::uint8_t>(loader.received.begin() + 257 * copy,
                                        loader.received.begin() + 257 * (copy + 1)),
              second);
  }
  EXPECT_EQ(loader.progress.pages_sent, (std::vector<int>{0, 1, 1, 1}));
  EXPECT_EQ(loader.progress.resends, 2);
}

TEST(SendPages, Failures) {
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
      {"endless refusals", 512, std::deque<int>(40, 'X'), kMaxPageSends,
       TransferFault::TooManyRetries},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Loader loader;
    loader.replies = c.replies;
    const PageStreamReport report = loader.Send(Counting(c.length));
    EXPECT_EQ(report.fault, c.fault);
    EXPECT_EQ(loader.received.size(), 257u * c.pages_sent);
  }
}

TEST(SendPages, OnlyTheStartByteOpensTheStream) {
  for (const char* first : {"", "Y", "\x06"}) {
    SCOPED_TRACE(first);
    VirtualClock clock;
    ScriptedChannel io(clock);
    if (*first != 0) {
      io.Answer(first);
      io.Answer("C");  // too late: a single read decides
    }
    RecordingProgress progress;
    EXPECT_EQ(SendPages(io, Counting(300), progress).fault, TransferFault::NoStart);
    EXPECT_TRUE(io.writes.empty());
    EXPECT_TRUE(progress.events.empty()) << "the bar and the status line are untouched";
  }
}

TEST(SendPages, YesAfterTheLastPageOfAFullImageAlsoEnds) {
  Loader loader;
  loader.silent_after_512 = false;
  EXPECT_EQ(loader.Send(Counting(131072)).fault, TransferFault::None);
}

// A page loader that checks what it receives, as the calculator's does: 257 bytes a page, "Y"
// for a matching checksum, "X" otherwise, and after the 512th page nothing (it resets). The
// line may lose one byte of the last page's first sending, and the emulator may hang up at the
// reset.
struct CheckingLoader {
  VirtualClock clock;
  int lost_offset = -1;  // the byte of page 511's first sending that never arrives
  bool hang_up_at_reset = false;
  std::vector<std::uint8_t> flash;
  int refusals = 0;
  bool reset = false;
  ScriptedChannel io{clock, [this](ScriptedChannel& far, std::span<const std::uint8_t> bytes) {
                       for (const std::uint8_t byte : bytes) Take(far, byte);
                     }};
  RecordingProgress progress;

  CheckingLoader() { io.Answer(std::uint8_t{'C'}); }

  void Take(ScriptedChannel& far, std::uint8_t byte) {
    if (reset) return;
    const bool last = flash.size() == 511 * 256;
    if (last && !lost_once_ && static_cast<int>(offset_++) == lost_offset) {
      lost_once_ = true;
      return;
    }
    page_.push_back(byte);
    if (page_.size() < 257) return;
    const bool good = PageChecksum(std::span(page_).first(256)) == page_[256];
    if (good) flash.insert(flash.end(), page_.begin(), page_.begin() + 256);
    page_.clear();
    if (!good) {
      ++refusals;
      far.Answer(std::uint8_t{'X'});
    } else if (flash.size() < 512 * 256) {
      far.Answer(std::uint8_t{'Y'});
    } else {
      reset = true;
      far.hang_up_when_empty = hang_up_at_reset;
    }
  }

 private:
  std::vector<std::uint8_t> page_;
  std::size_t offset_ = 0;
  bool lost_once_ = false;
};

TEST(SendPages, EndOfAFullImage) {
  const struct {
    const char* name;
    int lost_offset;
    bool hang_up_at_reset;
    bool hang_up_ends_session;
    int refusals;
  } cases[] = {
      {"the loader resets", -1, false, false, 0},
      {"a data byte of the last page lost", 10, false, false, 1},
      {"the last page's first byte lost", 0, false, false, 1},
      {"the last page's checksum lost", 256, false, false, 1},
      {"the emulator hangs up at the reset", -1, true, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CheckingLoader loader;
    loader.lost_offset = c.lost_offset;
    loader.hang_up_at_reset = c.hang_up_at_reset;
    loader.io.hang_up_ends_session = c.hang_up_ends_session;
    const TAB image = Varied(131072);
    const PageStreamReport report = SendPages(loader.io, image, loader.progress);
    EXPECT_EQ(report.fault, TransferFault::None);
    EXPECT_EQ(loader.flash, image);
    EXPECT_EQ(loader.refusals, c.refusals);
    EXPECT_EQ(loader.progress.resends, c.refusals);
    EXPECT_EQ(report.confirmed, 512);
  }
}

TEST(SendPages, LastPageOfAFullImageThatIsNotTakenFails) {
  const struct {
    const char* name;
    int fail_write_at;  // the system write that fails: pages go as page, then checksum
    bool hang_up_ends_session;
  } cases[] = {
      {"the last page cannot be written", 511 * 2, true},
      {"the last checksum cannot be written", 511 * 2 + 1, true},
      // A serial port that goes away is no reset: a calculator's reset never closes it.
      {"the serial line hangs up after the last page", -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CheckingLoader loader;
    loader.hang_up_at_reset = true;
    loader.io.fail_write_at = c.fail_write_at;
    loader.io.hang_up_ends_session = c.hang_up_ends_session;
    const PageStreamReport report = SendPages(loader.io, Varied(131072), loader.progress);
    EXPECT_EQ(report.fault, TransferFault::NoAck);
    EXPECT_EQ(report.confirmed, 511);
  }
}

TEST(SendPages, ProbeIsSkippedWhenTheLastPageHoldsEveryValue) {
  TAB image = Counting(131072);
  for (int i = 0; i < 256; ++i) image[511 * 256 + i] = static_cast<std::uint8_t>(i);
  Loader loader;
  EXPECT_EQ(loader.Send(image).fault, TransferFault::None);
  EXPECT_EQ(loader.received.size(), 512u * 257) << "no probe";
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

}  // namespace
}  // namespace tilmo
