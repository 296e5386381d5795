/*
 * Exercises the streaming of an image to a running page loader, as 256-byte pages each followed by
 * one XOR checksum byte. The loader's "C" opens the stream, 'Y' accepts a page and 'X' asks for it
 * again. The delicate part is the end of a full 512-page image, where the loader may reset instead
 * of answering, so silence can mean success; a probe byte then tells a finished page from one that
 * lost a byte. Most tests queue the start byte through a shared fixture, script the replies, send
 * once, and compare the raw bytes received with the report and the recorded progress.
 */
#include "protocol/pages.h"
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

namespace tilmo {
namespace {

using test::FakeCalculator;
using test::RecordingProgress;
using test::SampleImage;
using test::ScriptedChannel;
using test::VirtualClock;

// The page loader, already running, with its "C" waiting.
struct Loader {
  VirtualClock clock;
  FakeCalculator calculator;
  // Must stay below `clock` and `calculator`: members are initialized in declaration order, and
  // the channel is built from both.
  ScriptedChannel io{clock, calculator.Responder()};
  RecordingProgress progress;

  Loader() {
    calculator.loader_running = true;
    // Queued before any page is sent, because SendPages reads the start byte first and writes
    // nothing without it.
    io.Answer(std::uint8_t{'C'});
  }
  PageStreamReport Send(const TAB& image) { return SendPages(io, image, progress); }
  // The raw stream as the loader got it: checksums, repeated pages and any probe byte included.
  const std::vector<std::uint8_t>& Received() const { return calculator.stream; }
};

// Builds the 257 bytes expected on the wire for one full page. It does not pad, so a short tail
// must be filled up to 256 bytes first.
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
  // Across the values 0 to 255 each bit is set 128 times, an even number, so everything cancels.
  // The 256 copies of 0xA5 below cancel for the same reason.
  EXPECT_EQ(PageChecksum(all), 0x00);
  EXPECT_EQ(PageChecksum(one), 0x37);
  EXPECT_EQ(PageChecksum(std::vector<std::uint8_t>(256, 0xA5)), 0x00);
}

TEST(SendPages, FullImageEndsInTheLoadersSilence) {
  Loader loader;
  const TAB image = SampleImage(131072);
  EXPECT_EQ(loader.Send(image).fault, TransferFault::None);

  std::vector<std::uint8_t> expected;
  for (std::size_t i = 0; i < 512; ++i) {
    const auto wire = WirePage(std::span(image).subspan(i * 256, 256));
    expected.insert(expected.end(), wire.begin(), wire.end());
  }
  // The silence after the last page is probed with one byte found nowhere in that page.
  const auto last = std::span(image).subspan(511 * 256, 256);
  const std::optional<std::uint8_t> probe = ProbeByteFor(last, PageChecksum(last));
  // Stops the test here if there is no probe, since the next line dereferences it.
  ASSERT_TRUE(probe.has_value());
  expected.push_back(*probe);
  // 512 * 257 bytes of pages plus the probe make 131585 bytes.
  EXPECT_EQ(loader.Received(), expected);
  EXPECT_EQ(loader.progress.announced_pages, 512);
  EXPECT_EQ(loader.progress.pages_sent.front(), 0);
  EXPECT_EQ(loader.progress.pages_sent.back(), 511);
  EXPECT_EQ(loader.progress.pages_sent.size(), 512u);
  EXPECT_EQ(loader.io.waits, (std::vector<std::int32_t>{768, 256}))
      << "one second after the last page: three quarters, the probe, a quarter for its answer";
}

TEST(SendPages, ShortImagesArePaddedAndEveryPageIsAnswered) {
  const struct {
    std::size_t length;
    // The lengths sit around page boundaries: 1024 fills four pages exactly, and 1025 opens a
    // fifth for a single byte.
    int pages;
  } cases[] = {{300, 2}, {1000, 4}, {1024, 4}, {1025, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    Loader loader;
    const TAB image = SampleImage(c.length);
    EXPECT_EQ(loader.Send(image).fault, TransferFault::None);
    // An exact size also shows that no probe follows a short image, whose last page gets an
    // answer.
    EXPECT_EQ(loader.Received().size(), 257u * c.pages);
    EXPECT_EQ(loader.progress.announced_pages, c.pages);
    // The last page carries the file's tail, then zeros.
    std::vector<std::uint8_t> last(image.begin() + (c.pages - 1) * 256, image.end());
    // Adds nothing for 1024 bytes, and 255 zeros after the one remaining byte for 1025.
    last.resize(256, 0x00);
    EXPECT_EQ(std::vector<std::uint8_t>(loader.Received().end() - 257, loader.Received().end()),
              WirePage(last));
  }
}

TEST(SendPages, EmptyImageSendsNoPage) {
  Loader loader;
  // No page to send is no fault at this level; RunDownload is what reports an empty image as
  // EmptyFile.
  EXPECT_EQ(loader.Send({}).fault, TransferFault::None);
  EXPECT_TRUE(loader.Received().empty());
  EXPECT_EQ(loader.progress.announced_pages, 0);
}

TEST(SendPages, RefusedPageGoesAgainWithTheSameProgress) {
  Loader loader;
  // The first 'Y' accepts page 0, the two 'X' refuse page 1 twice and the last 'Y' accepts it:
  // four pages on the wire.
  loader.calculator.page_replies = {'Y', 'X', 'X', 'Y'};
  const TAB image = SampleImage(512);
  EXPECT_EQ(loader.Send(image).fault, TransferFault::None);
  ASSERT_EQ(loader.Received().size(), 257u * 4);
  const std::vector<std::uint8_t> second = WirePage(std::span(image).subspan(256, 256));
  for (int copy = 1; copy <= 3; ++copy) {
    EXPECT_EQ(std::vector<std::uint8_t>(loader.Received().begin() + 257 * copy,
                                        loader.Received().begin() + 257 * (copy + 1)),
              second);
  }
  EXPECT_EQ(loader.progress.pages_sent, (std::vector<int>{0, 1, 1, 1}));
  EXPECT_EQ(loader.progress.resends, 2);
}

TEST(SendPages, Failures) {
  const struct {
    const char* name;
    std::size_t length;
    // Answers in the order the pages arrive; -1 stands for no answer.
    std::deque<int> replies;
    // Counts transmissions, not distinct pages: under endless refusals the first page alone goes
    // out `kMaxPageSends` times.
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
    loader.calculator.page_replies = c.replies;
    const PageStreamReport report = loader.Send(SampleImage(c.length));
    EXPECT_EQ(report.fault, c.fault);
    // In the silent rows this also proves that a missing answer, unlike a refusal, does not cause
    // a resend.
    EXPECT_EQ(loader.Received().size(), 257u * c.pages_sent);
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
    EXPECT_EQ(SendPages(io, SampleImage(300), progress).fault, TransferFault::NoStart);
    EXPECT_TRUE(io.writes.empty());
    EXPECT_TRUE(progress.events.empty()) << "the bar and the status line are untouched";
  }
}

TEST(SendPages, YesAfterTheLastPageOfAFullImageAlsoEnds) {
  Loader loader;
  // An explicit 'Y' is accepted here just as the silence of a reset is.
  loader.calculator.answers_last_page = true;
  EXPECT_EQ(loader.Send(SampleImage(131072)).fault, TransferFault::None);
}

TEST(SendPages, EndOfAFullImage) {
  const struct {
    const char* name;
    // Index into the 257 wire bytes of the last page: 0 is its first byte, 256 its checksum, -1
    // loses nothing. With one byte lost the loader is still waiting, and the probe completes the
    // page with a wrong checksum, hence one refusal and one resend.
    int lost_offset;
    bool hang_up_at_reset;
    // Whether losing the line counts as the end of the session; with it set, a hang-up after the
    // last page is taken as the reset.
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
    Loader loader;
    loader.calculator.lost_byte_of_last_page = c.lost_offset;
    loader.calculator.hang_up_at_reset = c.hang_up_at_reset;
    loader.io.hang_up_ends_session = c.hang_up_ends_session;
    const TAB image = SampleImage(131072);
    const PageStreamReport report = SendPages(loader.io, image, loader.progress);
    EXPECT_EQ(report.fault, TransferFault::None);
    EXPECT_EQ(loader.calculator.flash, image);
    EXPECT_EQ(loader.calculator.refusals, c.refusals);
    EXPECT_EQ(loader.progress.resends, c.refusals);
    // The last page counts as confirmed even when silence or a hang-up was its only answer.
    EXPECT_EQ(report.confirmed, 512);
  }
}

TEST(SendPages, LastPageOfAFullImageThatIsNotTakenFails) {
  const struct {
    const char* name;
    // Pages take 257 bytes on the wire, so the last one starts at 511 * 257 = 131327 and its
    // checksum is byte 131583. -1 lets every write through.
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
    // Set for all rows, so the serial row differs from the emulator's success above just in
    // `hang_up_ends_session`.
    loader.calculator.hang_up_at_reset = true;
    loader.io.fail_write_at_byte = c.fail_at_byte;
    loader.io.hang_up_ends_session = c.hang_up_ends_session;
    const PageStreamReport report = SendPages(loader.io, SampleImage(131072), loader.progress);
    EXPECT_EQ(report.fault, TransferFault::NoAck);
    EXPECT_EQ(report.confirmed, 511);
  }
}

TEST(SendPages, ProbeIsSkippedWhenTheLastPageHoldsEveryValue) {
  TAB image = SampleImage(131072);
  // Puts each byte value into the last page once, leaving none that could serve as a probe.
  for (int i = 0; i < 256; ++i) image[511 * 256 + i] = static_cast<std::uint8_t>(i);
  Loader loader;
  EXPECT_EQ(loader.Send(image).fault, TransferFault::None);
  EXPECT_EQ(loader.Received().size(), 512u * 257) << "no probe";
  // Guards the access to `notes[0]` below.
  ASSERT_EQ(loader.io.notes.size(), 1u);
  EXPECT_NE(loader.io.notes[0].find("no probe"), std::string::npos);
}

// The probe has to differ from both. If a data byte is lost, the rest of the page and its checksum
// XOR to that byte, so a probe equal to it would pass as a valid checksum; if the checksum is
// lost, a probe equal to it would simply replace it.
TEST(ProbeByteFor, IsNeitherInThePageNorItsChecksum) {
  std::vector<std::uint8_t> page(256);
  // Index 0xFF gets a second 0, so the page holds 0 to 0xFE.
  for (int i = 0; i < 256; ++i) page[i] = static_cast<std::uint8_t>(i == 0xFF ? 0 : i);
  // 0xFF is the only value missing from the page; the checksum takes it too.
  EXPECT_EQ(ProbeByteFor(page, 0xFF), std::nullopt);
  // The same page with another checksum: 0xFF is free again and is the one possible choice.
  EXPECT_EQ(ProbeByteFor(page, 0x00), std::optional<std::uint8_t>(0xFF));
  // Bytes above the ASCII range come first, the monitor's own bytes last.
  EXPECT_EQ(ProbeByteFor(std::vector<std::uint8_t>(256, 0xFF), 0x00),
            std::optional<std::uint8_t>(0xFE));
}

}  // namespace
}  // namespace tilmo
