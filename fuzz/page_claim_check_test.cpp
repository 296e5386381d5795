// SPDX-License-Identifier: GPL-2.0-or-later
// The checker that the host download fuzz target trusts: a correct exchange passes, and each
// way a success can be wrong is caught.
#include "fuzz/page_claim_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

namespace tilmo::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Image(std::size_t size) {
  Bytes image(size);
  // Byte j of page p is 7j + p modulo 256. Without i / 256 every page would be the same, since i *
  // 7 repeats after 256 bytes. A full page holds each byte value once, so its XOR byte comes out
  // as 0.
  for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  return image;
}

Bytes Frame(const Bytes& image, std::size_t page) {
  Bytes frame(257, 0);
  // The second condition stops at the end of a short last page and leaves the zeros in place: page
  // 2 of a 600-byte image copies 88 bytes and keeps 168 zeros.
  for (std::size_t i = 0; i < 256 && page * 256 + i < image.size(); ++i) {
    frame[i] = image[page * 256 + i];
  }
  for (std::size_t i = 0; i < 256; ++i) frame[256] ^= frame[i];
  return frame;
}

LineEvent Host(std::string_view text) {
  return {true, Bytes(text.begin(), text.end())};
}
LineEvent Host(Bytes bytes) {
  return {true, std::move(bytes)};
}
LineEvent Calc(std::string_view text) {
  return {false, Bytes(text.begin(), text.end())};
}

// The line of a correct stream: the go command, the loader's "C", then each page as two writes
// (data, XOR byte) and a read of "Y"; the last page of a full image is met with silence.
Transcript Stream(const Bytes& image) {
  // These four events put page p's data, XOR byte and reply at indexes 4 + 3p, 5 + 3p and 6 + 3p.
  // The cases below edit by those positions, so t[9] is the reply to page 1; another event here
  // would shift them all.
  Transcript line = {Host("S00200B40,00000180#"), Calc("C"), Host("G00200B40#"), Calc("C")};
  const std::size_t pages = (image.size() + 255) / 256;
  for (std::size_t page = 0; page < pages; ++page) {
    const Bytes frame = Frame(image, page);
    line.push_back(Host(Bytes(frame.begin(), frame.end() - 1)));
    // The braces make a vector of one byte with this value; parentheses would make a vector of
    // that many zeros.
    line.push_back(Host(Bytes{frame.back()}));
    line.push_back(Calc(pages == 512 && page + 1 == pages ? "" : "Y"));
  }
  return line;
}

TEST(SuccessClaim, HoldsOnlyForTheWholeImageEachPageAnswered) {
  const Bytes three_pages = Image(600);
  const Bytes full = Image(131072);
  struct Case {
    const char* name;
    // The last case binds this to a temporary, which lives as long as the array only because Case
    // is an aggregate initialized with braces. A constructor would leave the reference dangling.
    const Bytes& image;
    std::function<void(Transcript&)> change;
    bool holds;
  };
  const Case cases[] = {
      {"every page answered", three_pages, [](Transcript&) {}, true},
      {"full image, silence after the last", full, [](Transcript&) {}, true},
      {"full image, probe then silence", full,
       [](Transcript& t) {
         // The probe counts as writing again, but that matters only once a "Y" or "X" follows.
         // None does, so the silence still stands as the end of a full image.
         t.insert(t.end(), {Host(Bytes{0xFF}), Calc("")});
       },
       true},
      {"a page refused, then sent again", three_pages,
       [&](Transcript& t) {
         // The checker finds page 1's first copy, meets the "X" and searches on from one byte
         // later, where it finds the copy inserted below.
         t[9] = Calc("X");
         t.insert(t.begin() + 10, {Host(Frame(three_pages, 1)), Calc("Y")});
       },
       true},
      {"no go command", three_pages, [](Transcript& t) { t[2] = Host("G00200000#"); }, false},
      {"a page refused and never sent again", three_pages, [](Transcript& t) { t[9] = Calc("X"); },
       false},
      {"a page with a wrong XOR byte", three_pages, [](Transcript& t) { t[5].bytes[0] ^= 0x01; },
       false},
      {"the last page missing", three_pages, [](Transcript& t) { t.resize(t.size() - 3); }, false},
      {"a reply read before the page was whole", three_pages,
       [](Transcript& t) { std::swap(t[5], t[6]); }, false},
      {"silence after a page that is not the last of a full image", three_pages,
       [](Transcript& t) { t.back() = Calc(""); }, false},
      {"an answer after the last page of a full image", full,
       [](Transcript& t) { t.push_back(Calc("X")); }, false},
      {"noise after the last page of a full image, then silence", full,
       [](Transcript& t) { t.push_back(Calc("\x15")); }, true},
      {"noise ahead of a page's Y", three_pages, [](Transcript& t) { t[6] = Calc("\x3F\x15Y"); },
       true},
      {"noise, then an X, and the page never sent again", three_pages,
       [](Transcript& t) { t[9] = Calc("\x3FX"); }, false},
      {"the Y read only after the host wrote again", three_pages,
       [](Transcript& t) { t.insert(t.begin() + 6, Host(Bytes{0x11})); }, false},
      {"more pages than the loader takes", Image(131073), [](Transcript&) {}, false},
  };
  for (const Case& c : cases) {
    // Each case edits its own fresh stream, so no change carries over to the next.
    Transcript line = Stream(c.image);
    c.change(line);
    EXPECT_EQ(CheckSuccessClaim(c.image, line).empty(), c.holds) << c.name;
  }
}

}  // namespace
}  // namespace tilmo::fuzz
