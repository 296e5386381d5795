// SPDX-License-Identifier: GPL-2.0-or-later
// What the line hands the running code and the host under each fault of the page stream. A
// model of the loader stands at the far end: "C" first, then 257 bytes a frame, "Y" when the
// XOR of the first 256 is the 257th, else "X"; the host sends the next page after it hears a
// "Y" and the same again after anything else. The real loader on the core meets the same
// faults in loader_on_core_test.
#include "sim/line_faults.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <span>
#include <string>

namespace tilmo::sim::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kPages = 4;
constexpr int kFrame = 257;

// Pages whose checksums all differ, from each other and from the default line byte.
Bytes Page(int k) {
  Bytes page(256);
  for (int i = 0; i < 255; ++i) page[i] = static_cast<std::uint8_t>(k * 7 + i * 13);
  page[255] = static_cast<std::uint8_t>(0x21 + k * 0x35);
  return page;
}

std::uint8_t Xor(std::span<const std::uint8_t> bytes) {
  std::uint8_t sum = 0;
  for (const std::uint8_t b : bytes) sum ^= b;
  return sum;
}

struct Line {
  Bytes sent;           // what the host put on the line
  Bytes taken;          // what the running code took off it
  std::string to_host;  // the loader's replies and the line's strays, as the host gets them
};

Line RunPages(const std::vector<std::string>& fault_texts) {
  std::vector<Fault> faults;
  for (const std::string& text : fault_texts) faults.push_back(ParseFault(text).value());
  LineFaults line(faults);
  Line result;
  std::deque<std::uint8_t> wire;
  int page = 0;
  int sends = 0;
  const auto send_page = [&] {
    Bytes bytes = Page(page);
    bytes.push_back(Xor(Page(page)));
    result.sent.insert(result.sent.end(), bytes.begin(), bytes.end());
    wire.insert(wire.end(), bytes.begin(), bytes.end());
    ++sends;
  };
  line.Send('C');  // the loader's start: the host's first page answers it
  send_page();
  Bytes frame;
  for (;;) {
    if (line.ClosesNow()) break;  // the calculator closes the line
    std::uint8_t byte = 0;
    if (!line.TakeHeld(byte)) {
      if (wire.empty()) break;  // the loader waits for a byte that never comes
      byte = wire.front();
      wire.pop_front();
    }
    const LineFaults::Taken taken = line.Take(byte);
    if (taken == LineFaults::Taken::HangUp) break;
    if (taken == LineFaults::Taken::Lose) continue;
    result.taken.push_back(byte);
    frame.push_back(byte);
    if (frame.size() < kFrame) continue;
    const bool good = Xor(std::span(frame).first(256)) == frame[256];
    frame.clear();
    const char reply = good ? 'Y' : 'X';
    const LineFaults::Sent sent = line.Send(static_cast<std::uint8_t>(reply));
    const char heard = static_cast<char>(reply ^ sent.mask);
    result.to_host += heard;
    if (sent.stray) result.to_host += static_cast<char>(*sent.stray);
    if (heard == 'Y') {
      ++page;
      sends = 0;
    }
    if (page < kPages && sends < 3) send_page();
  }
  return result;
}

// A change the line made to the host's bytes, at a position in all the host sent.
struct Edit {
  enum What { Insert, Lose, Flip } what;
  int at;
  int value;  // the byte inserted, the count lost, the mask
};

// Where byte `offset` of page `page` went out, when every earlier page went once.
constexpr int At(int page, int offset) {
  return page * kFrame + offset;
}

Bytes Apply(const Bytes& sent, const std::vector<Edit>& edits) {
  std::multimap<int, Edit> by_place;
  for (const Edit& edit : edits) by_place.emplace(edit.at, edit);
  Bytes out;
  int losing = 0;
  for (int i = 0; i < static_cast<int>(sent.size()); ++i) {
    std::uint8_t byte = sent[static_cast<std::size_t>(i)];
    const auto [first, last] = by_place.equal_range(i);
    for (auto it = first; it != last; ++it) {
      const Edit& edit = it->second;
      if (edit.what == Edit::Insert) out.push_back(static_cast<std::uint8_t>(edit.value));
      if (edit.what == Edit::Lose) losing = edit.value;
      if (edit.what == Edit::Flip) byte ^= static_cast<std::uint8_t>(edit.value);
    }
    if (losing > 0) {
      --losing;
      continue;
    }
    out.push_back(byte);
  }
  return out;
}

TEST(LineFaults, PagesOnTheLineAsTheLoaderTakesThemAndTheHostHearsTheReplies) {
  for (int k = 1; k < kPages; ++k) ASSERT_NE(Xor(Page(k)), Xor(Page(k - 1)));
  for (int k = 0; k < kPages; ++k) ASSERT_NE(Xor(Page(k)), 0xFF);
  const std::string cs2 = "8a";  // the checksum of page 2
  ASSERT_EQ(Xor(Page(2)), 0x8A);
  struct Case {
    std::vector<std::string> faults;
    std::vector<Edit> edits;
    std::string to_host;  // the host's next page follows "Y", the same page again "X"
  };
  const Case cases[] = {
      {{}, {}, "YYYY"},
      // Lost bytes: the loader waits for the rest of the frame.
      {{"drop-byte:1:10"}, {{Edit::Lose, At(1, 10), 1}}, "Y"},
      {{"drop-byte:1:10:2"}, {{Edit::Lose, At(1, 10), 2}}, "Y"},
      {{"drop-byte:1:255:2"}, {{Edit::Lose, At(1, 255), 2}}, "Y"},
      {{"drop-byte:3:0:257"}, {{Edit::Lose, At(3, 0), 257}}, "YYY"},
      // An extra byte: the page's own checksum byte is left over and starts the next frame,
      // which it completes with a checksum that matches (the page one byte late); every later
      // page is refused once and then taken one byte late.
      {{"extra-byte:1:0"}, {{Edit::Insert, At(1, 0), 0xFF}}, "YXYXYXY"},
      {{"extra-byte:1:100:00"}, {{Edit::Insert, At(1, 100), 0x00}}, "YXYXYXY"},
      {{"extra-byte:1:256:58"}, {{Edit::Insert, At(1, 256), 0x58}}, "YXYXYXY"},
      // ... unless the extra byte is the page's checksum: then the page is taken at once.
      {{"extra-byte:2:100:" + cs2}, {{Edit::Insert, At(2, 100), 0x8A}}, "YYYXY"},
      // A flip, of a data byte or of the checksum: the page is refused once.
      {{"flip-byte:2:7"}, {{Edit::Flip, At(2, 7), 0xFF}}, "YYXYY"},
      {{"flip-byte:2:256:01"}, {{Edit::Flip, At(2, 256), 0x01}}, "YYXYY"},
      // Two flips of one bit in a page cancel out in the XOR: the page is taken damaged.
      {{"flip-byte:2:7:04", "flip-byte:2:200:04"},
       {{Edit::Flip, At(2, 7), 0x04}, {Edit::Flip, At(2, 200), 0x04}},
       "YYYY"},
      {{"bad-checksum:1:2"},
       {{Edit::Flip, At(1, 256), 0xFF}, {Edit::Flip, At(2, 256), 0xFF}},
       "YXXYYY"},
      // A stray byte after a reply reaches the host only.
      {{"stray-reply:1"}, {}, "YY\xffYY"},
      {{"stray-reply:1:58"}, {}, "YYXYY"},
      {{"stray-reply:0:59"}, {}, "YYYYY"},
      {{"bad-checksum:1", "stray-reply:1:00"},
       {{Edit::Flip, At(1, 256), 0xFF}},
       std::string("YX") + '\0' + "YYY"},
      // A garbled reply reaches the host only; byte 0 is the "C". A "Y" read as "X": the host
      // sends page 1 again, which the loader, a page ahead, takes as page 2; the host's later
      // pages follow one slot late, and the host's last page is the loader's fifth.
      {{"garble-reply:2"}, {}, "YXYYY"},
      // An "X" read as "Y" after a real refusal: the host goes on, the loader still waits for
      // page 1 and takes page 2 in its place.
      {{"bad-checksum:1", "garble-reply:2"}, {{Edit::Flip, At(1, 256), 0xFF}}, "YYYY"},
      // Any other byte: the host sends the page again, as after an "X".
      {{"garble-reply:3:ff"}, {}, "YY\xa6YY"},
      // A clean close: the loader takes N bytes of the page, whatever the host sent after them;
      // lost bytes count where they were lost.
      {{"close-in-page:1:100"}, {{Edit::Lose, At(1, 100), 157}}, "Y"},
      {{"close-in-page:2:0"}, {{Edit::Lose, At(2, 0), 257}}, "YY"},
      {{"close-in-page:1:256"}, {{Edit::Lose, At(1, 256), 1}}, "Y"},
      {{"drop-byte:1:10", "close-in-page:1:100"},
       {{Edit::Lose, At(1, 10), 1}, {Edit::Lose, At(1, 100), 157}},
       "Y"},
      // Two garbles of one bit of one byte cancel out.
      {{"garble-reply:1:01", "garble-reply:1:01"}, {}, "YYYY"},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& fault : c.faults) name += fault + " ";
    SCOPED_TRACE(name);
    const Line line = RunPages(c.faults);
    EXPECT_EQ(line.taken, Apply(line.sent, c.edits));
    EXPECT_EQ(line.to_host, c.to_host);
  }
}

}  // namespace
}  // namespace tilmo::sim::test
