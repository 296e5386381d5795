#include "protocol/pages.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "tests/support/recording_view.h"
#include "tests/support/scripted_channel.h"

namespace tilmo {
namespace {

using test::RecordingView;
using test::ScriptedChannel;
using test::ShownMessage;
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
  RecordingView view;

  Loader() { io.Answer(std::uint8_t{'C'}); }
  PageStreamResult Send(const TAB& image) { return SendPages(io, view, image); }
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

TEST(SendPages, FullImageEndsInTheLoadersSilence) {
  Loader loader;
  const TAB image = Counting(131072);
  EXPECT_EQ(loader.Send(image), PageStreamResult::Completed);
  EXPECT_TRUE(loader.view.messages.empty());

  std::vector<std::uint8_t> expected;
  for (std::size_t i = 0; i < 512; ++i) {
    const auto wire = WirePage(std::span(image).subspan(i * 256, 256));
    expected.insert(expected.end(), wire.begin(), wire.end());
  }
  EXPECT_EQ(loader.received, expected);
  EXPECT_EQ(loader.view.progress_max, 512);
  EXPECT_EQ(loader.view.positions.front(), 0);
  EXPECT_EQ(loader.view.positions.back(), 511);
  EXPECT_EQ(loader.view.statuses.front(), "sent 0/128KB");
  EXPECT_EQ(loader.view.statuses.back(), "sent 127/128KB");
  EXPECT_EQ(loader.view.process_calls, 512);
  EXPECT_EQ(loader.io.waits, std::vector<std::int32_t>{1024}) << "one wait: after the last page";
}

TEST(SendPages, ShortImagesArePaddedAndEveryPageIsAnswered) {
  const struct {
    std::size_t length;
    int pages;
    const char* status;
  } cases[] = {{300, 2, "sent 0/0KB"},
               {1000, 4, "sent 0/1KB"},
               {1024, 4, "sent 0/1KB"},
               {1025, 5, "sent 1/1KB"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    Loader loader;
    const TAB image = Counting(c.length);
    EXPECT_EQ(loader.Send(image), PageStreamResult::Completed);
    EXPECT_TRUE(loader.view.messages.empty());
    EXPECT_EQ(loader.received.size(), 257u * c.pages);
    EXPECT_EQ(loader.view.progress_max, c.pages);
    EXPECT_EQ(loader.view.statuses.back(), c.status);
    // The last page carries the file's tail, then zeros.
    std::vector<std::uint8_t> last(image.begin() + (c.pages - 1) * 256, image.end());
    last.resize(256, 0x00);
    EXPECT_EQ(std::vector<std::uint8_t>(loader.received.end() - 257, loader.received.end()),
              WirePage(last));
  }
}

TEST(SendPages, EmptyImageSendsNoPage) {
  Loader loader;
  EXPECT_EQ(loader.Send({}), PageStreamResult::Completed);
  EXPECT_TRUE(loader.received.empty());
  EXPECT_EQ(loader.view.progress_max, 0);
  EXPECT_TRUE(loader.view.messages.empty());
}

TEST(SendPages, RefusedPageGoesAgainWithTheSameProgress) {
  Loader loader;
  loader.replies = {'Y', 'X', 'X', 'Y'};
  const TAB image = Counting(512);
  EXPECT_EQ(loader.Send(image), PageStreamResult::Completed);
  ASSERT_EQ(loader.received.size(), 257u * 4);
  const std::vector<std::uint8_t> second = WirePage(std::span(image).subspan(256, 256));
  for (int copy = 1; copy <= 3; ++copy) {
    EXPECT_EQ(std::vector<std::uint8_t>(loader.received.begin() + 257 * copy,
                                        loader.received.begin() + 257 * (copy + 1)),
              second);
  }
  EXPECT_EQ(loader.view.positions, (std::vector<int>{0, 1, 1, 1}));
  EXPECT_EQ(loader.view.process_calls, 4);
}

TEST(SendPages, Failures) {
  const struct {
    const char* name;
    std::size_t length;
    std::deque<int> replies;
    std::size_t pages_sent;
    const char* message;
  } cases[] = {
      {"silence after a middle page", 1024, {'Y', -1}, 2, "timeout waiting for ACK"},
      // Only a full image may end in silence; a shorter one's last page is always answered.
      {"silence after a short image's last page", 512, {'Y', -1}, 2, "timeout waiting for ACK"},
      {"endless refusals", 512, std::deque<int>(40, 'X'), kMaxPageSends,
       "too many retries waiting for ACK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Loader loader;
    loader.replies = c.replies;
    EXPECT_EQ(loader.Send(Counting(c.length)), PageStreamResult::Failed);
    EXPECT_EQ(loader.received.size(), 257u * c.pages_sent);
    EXPECT_EQ(loader.view.messages, (std::vector<ShownMessage>{{c.message, "Error"}}));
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
    RecordingView view;
    EXPECT_EQ(SendPages(io, view, Counting(300)), PageStreamResult::Failed);
    EXPECT_TRUE(io.writes.empty());
    EXPECT_EQ(view.messages, (std::vector<ShownMessage>{{"Unable to init XModem", "Error"}}));
    EXPECT_EQ(view.progress_max, 100) << "the bar is untouched";
    EXPECT_TRUE(view.statuses.empty());
  }
}

TEST(SendPages, YesAfterTheLastPageOfAFullImageAlsoEnds) {
  Loader loader;
  loader.silent_after_512 = false;
  EXPECT_EQ(loader.Send(Counting(131072)), PageStreamResult::Completed);
  EXPECT_TRUE(loader.view.messages.empty());
}

}  // namespace
}  // namespace tilmo
