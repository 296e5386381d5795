// SPDX-License-Identifier: GPL-2.0-or-later
// What the line hands the running code and the host under each fault of the page stream. A
// model of the loader stands at the far end (a code that answers anywhere for the faults at a
// number of the host's bytes): "C" first, then 257 bytes a frame, "Y" when the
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

// The host's bytes as an agent takes them: an 'S' frame, a 'B', then two 'W' frames sent back
// to back. The faults that go by a number of the host's bytes are placed from these sizes.
constexpr int kCommandFrame = 13;
constexpr int kWriteFrame = 269;
constexpr int kFirstWrite = 2 * kCommandFrame;
constexpr int kSecondWrite = kFirstWrite + kWriteFrame;
constexpr int kStream = kSecondWrite + kWriteFrame;

struct Taken {
  Bytes taken;      // what the running code took off the line
  std::string end;  // "waits" for more, "closed" by the calculator, "hung up"
};

// A code at the far end that takes every byte and, after every `every` bytes it took (never
// with 0), answers "Y" and two more bytes, as the agent answers a frame while the host's next
// one is already on its way.
Taken TakeStream(const std::vector<std::string>& fault_texts, const Bytes& stream, int every) {
  std::vector<Fault> faults;
  for (const std::string& text : fault_texts) faults.push_back(ParseFault(text).value());
  LineFaults line(faults);
  std::deque<std::uint8_t> wire(stream.begin(), stream.end());
  Taken result;
  for (;;) {
    if (line.ClosesNow()) return {result.taken, "closed"};
    std::uint8_t byte = 0;
    if (!line.TakeHeld(byte)) {
      if (wire.empty()) return {result.taken, "waits"};
      byte = wire.front();
      wire.pop_front();
    }
    const LineFaults::Taken taken = line.Take(byte);
    if (taken == LineFaults::Taken::HangUp) return {result.taken, "hung up"};
    if (taken == LineFaults::Taken::Lose) continue;
    result.taken.push_back(byte);
    if (every > 0 && result.taken.size() % static_cast<std::size_t>(every) == 0) {
      for (const char reply : {'Y', '0', '`'}) line.Send(static_cast<std::uint8_t>(reply));
    }
  }
}

std::string Form(const char* name, int number, const char* rest = "") {
  return std::string(name) + ":" + std::to_string(number) + rest;
}

TEST(LineFaults, FormsAtAHostsByteStrikeThatByteHoweverTheCodeAnswers) {
  Bytes stream(kStream);
  for (int i = 0; i < kStream; ++i) stream[static_cast<std::size_t>(i)] = std::uint8_t(i * 7 + 3);
  constexpr int kAll = kStream;  // lost to the end: the code takes nothing more
  struct Case {
    std::vector<std::string> faults;
    std::vector<Edit> edits;  // at the host's byte numbers
    std::string end;
  };
  const Case cases[] = {
      {{}, {}, "waits"},
      {{Form("flip-at", 0)}, {{Edit::Flip, 0, 0xFF}}, "waits"},
      {{Form("flip-at", kFirstWrite + 150, ":04")},
       {{Edit::Flip, kFirstWrite + 150, 0x04}},
       "waits"},
      {{Form("flip-at", kStream - 1, ":80")}, {{Edit::Flip, kStream - 1, 0x80}}, "waits"},
      {{Form("drop-at", kSecondWrite)}, {{Edit::Lose, kSecondWrite, 1}}, "waits"},
      {{Form("drop-at", kFirstWrite + 40, ":5")}, {{Edit::Lose, kFirstWrite + 40, 5}}, "waits"},
      {{Form("extra-at", kSecondWrite)}, {{Edit::Insert, kSecondWrite, 0xFF}}, "waits"},
      {{Form("extra-at", 5, ":a5")}, {{Edit::Insert, 5, 0xA5}}, "waits"},
      // The numbers go by the host's bytes: lost ones count, the line's extra ones do not, and
      // the host's byte an extra byte stands before keeps its number.
      {{Form("drop-at", 100, ":3"), Form("flip-at", 103)},
       {{Edit::Lose, 100, 3}, {Edit::Flip, 103, 0xFF}},
       "waits"},
      {{Form("extra-at", 100, ":00"), Form("flip-at", 100, ":01"), Form("flip-at", 101, ":02")},
       {{Edit::Insert, 100, 0x00}, {Edit::Flip, 100, 0x01}, {Edit::Flip, 101, 0x02}},
       "waits"},
      {{Form("extra-at", 100), Form("drop-at", 100)},
       {{Edit::Insert, 100, 0xFF}, {Edit::Lose, 100, 1}},
       "waits"},
      // The code takes the bytes before N: the calculator closes, or the line hangs up.
      {{Form("close-at", kSecondWrite)}, {{Edit::Lose, kSecondWrite, kAll}}, "closed"},
      {{Form("close-at", 0)}, {{Edit::Lose, 0, kAll}}, "closed"},
      {{Form("drop-at", 10, ":2"), Form("close-at", 20)},
       {{Edit::Lose, 10, 2}, {Edit::Lose, 20, kAll}},
       "closed"},
      {{Form("extra-at", 10), Form("close-at", 20)},
       {{Edit::Insert, 10, 0xFF}, {Edit::Lose, 20, kAll}},
       "closed"},
      {{Form("hangup-at-byte", kFirstWrite + 268)},
       {{Edit::Lose, kFirstWrite + 268, kAll}},
       "hung up"},
      {{Form("hangup-at-byte", kStream)}, {}, "waits"},  // never due
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& fault : c.faults) name += fault + " ";
    const Bytes expected = Apply(stream, c.edits);
    // Answered never, after every frame of 13, or at odd places: the same bytes are taken.
    for (const int every : {0, kCommandFrame, 5}) {
      SCOPED_TRACE(name + "answered every " + std::to_string(every));
      const Taken taken = TakeStream(c.faults, stream, every);
      EXPECT_EQ(taken.taken, expected);
      EXPECT_EQ(taken.end, c.end);
    }
  }
}

// Code started again by the go command counts the host's bytes from 0 again; a fault that
// struck before does not strike again.
TEST(LineFaults, TheHostsBytesCountFromTheStartOfTheCode) {
  LineFaults line({*ParseFault("flip-at:3:01"), *ParseFault("flip-at:2:02")});
  const auto take = [&line](int count) {
    Bytes taken;
    for (int i = 0; i < count; ++i) {
      std::uint8_t byte = 0x10;
      EXPECT_EQ(line.Take(byte), LineFaults::Taken::Deliver);
      taken.push_back(byte);
    }
    return taken;
  };
  EXPECT_EQ(take(3), Bytes({0x10, 0x10, 0x12}));
  line.CodeStarts();
  EXPECT_EQ(take(5), Bytes({0x10, 0x10, 0x10, 0x11, 0x10}));
}

}  // namespace
}  // namespace tilmo::sim::test
