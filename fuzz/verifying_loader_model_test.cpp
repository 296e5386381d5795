// SPDX-License-Identifier: GPL-2.0-or-later
// The verified download fuzz target's loader model, the test suite's fake verifying loader,
// against the real verifying loader on the virtual calculator's core: the same bytes on the
// line, faults and all, bring the same answers, the same flash and the same boot bit. Only then
// may the fuzz target trust the model's flash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/verifying_loader.h"
#include "fuzz/line_faults.h"
#include "fuzz/loader_on_core.h"
#include "sim/crc16.h"
#include "tests/support/fake_verifying_loader.h"

namespace tilmo::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = LineFault::Kind;
constexpr std::size_t kFrameBytes = 268;
constexpr std::size_t kCrcAt = 262;  // the frame's CRC, high byte first; the tail follows
constexpr std::uint8_t kStart = 'V';

// Page data that differ from page to page and from the old flash.
Bytes Data(int k) {
  Bytes data(256);
  for (int i = 0; i < 256; ++i) data[i] = static_cast<std::uint8_t>(k * 3 + i * 17 + (k >> 7));
  return data;
}

// Sync, page number and last page's number, the data, the CRC-16 of numbers and data, the tail.
Bytes FrameOf(int page, int last) {
  Bytes frame = {0xA5,
                 0x5A,
                 std::uint8_t(page),
                 std::uint8_t(page >> 8),
                 std::uint8_t(last),
                 std::uint8_t(last >> 8)};
  const Bytes data = Data(page);
  frame.insert(frame.end(), data.begin(), data.end());
  const std::uint16_t crc = sim::XModemCrc(std::span(frame).subspan(2));
  for (const int byte : {crc >> 8, crc & 0xFF, 0, 0, 0, 0}) frame.push_back(std::uint8_t(byte));
  return frame;
}

// What a host sends, piece by piece, and the line's faults placed within the pieces. A right
// go-ahead is "G" and the digits of the report the loader sends for what came before.
class Stream {
 public:
  Stream& Frames(int from, int to, int last) {
    for (int page = from; page < to; ++page) Raw(FrameOf(page, last));
    return *this;
  }
  Stream& Frame(int page, int last) { return Raw(FrameOf(page, last)); }
  Stream& Raw(const Bytes& bytes) {
    piece_ = sent_.size();
    sent_.insert(sent_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  Stream& Text(std::string_view text) { return Raw(Bytes(text.begin(), text.end())); }
  // Its digits are filled in once the line before it is known.
  Stream& RightGoAhead() {
    go_ahead_at_ = sent_.size();
    return Raw(Bytes(9, 0));
  }
  // At this byte of the piece last added.
  Stream& Fault(Kind kind, std::size_t offset, std::uint8_t value = 0) {
    faults_.push_back({kind, value, piece_ + offset});
    return *this;
  }
  Stream& Flush() { return Raw(Bytes(kFrameBytes, 0)); }

  // What the loader receives.
  Bytes Line(const Bytes& old_flash) const;

 private:
  Bytes sent_;
  std::size_t piece_ = 0;
  std::vector<LineFault> faults_;
  std::optional<std::size_t> go_ahead_at_;
};

LoaderEnd OnModel(const Bytes& line, const Bytes& old_flash) {
  test::FakeVerifyingLoader loader;
  std::copy(old_flash.begin(), old_flash.end(), loader.flash.begin());
  test::VirtualClock clock;
  test::ScriptedChannel far(clock);
  loader.Start(far);
  for (const std::uint8_t byte : line) loader.Take(far, byte);
  LoaderEnd end;
  std::uint8_t answers[4096];
  const std::int32_t got = far.Read(answers, Timeout{0});
  EXPECT_GE(got, 1);
  EXPECT_EQ(answers[0], kStart);
  end.answers.assign(answers + 1, answers + std::max(got, 1));
  end.flash = loader.flash;
  end.programmed = std::accumulate(loader.page_writes.begin(), loader.page_writes.end(), 0);
  end.boot_bit = loader.boot_bit;
  end.reset = loader.reset;
  return end;
}

Bytes Stream::Line(const Bytes& old_flash) const {
  if (!go_ahead_at_) return Delivered(sent_, faults_);
  const std::size_t at = *go_ahead_at_;
  std::vector<LineFault> before;
  for (const LineFault& fault : faults_) {
    if (fault.at < at) before.push_back(fault);
  }
  const Bytes answers = OnModel(Delivered(std::span(sent_).first(at), before), old_flash).answers;
  Bytes sent = sent_;
  sent[at] = 'G';
  const auto report = std::find(answers.begin(), answers.end(), 'K');
  EXPECT_EQ(answers.end() - report, 9) << "a report to answer";
  if (answers.end() - report == 9) {
    std::copy(report + 1, answers.end(), sent.begin() + static_cast<std::ptrdiff_t>(at) + 1);
  }
  return Delivered(sent, faults_);
}

// A refusal naming page e: "X", '0' + e / 32, 0x60 + e % 32.
std::string X(int e) {
  return {'X', static_cast<char>(0x30 + (e >> 5)), static_cast<char>(0x60 + (e & 31))};
}

// The answers against the expected ones, where "K" and eight dots stand for a CRC report.
bool Matches(const Bytes& answers, const std::string& expected) {
  if (answers.size() != expected.size()) return false;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const char c = static_cast<char>(answers[i]);
    const bool digit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    if (expected[i] == '.' ? !digit : c != expected[i]) return false;
  }
  return true;
}

TEST(VerifyingLoaderModel, AgreesWithTheRealLoaderOnTheCoreWhateverTheLineDoes) {
  const std::string report = "K........";
  struct Case {
    const char* name;
    Stream stream;
    std::string answers;  // after the "V"
  };
  const Case cases[] = {
      {"clean pages and a right go-ahead: no boot bit for a short image",
       Stream().Frames(0, 4, 3).RightGoAhead(), "YYYY" + report + "D........D"},
      {"a flipped byte in page 1: refused naming page 1, then taken",
       Stream().Frame(0, 3).Frame(1, 3).Fault(Kind::Flip, 100, 0x10).Frames(1, 4, 3),
       "Y" + X(1) + "YYY" + report},
      {"a flip in the CRC's low byte",
       Stream().Frame(0, 3).Fault(Kind::Flip, kCrcAt + 1, 0x01).Frames(0, 2, 3), X(0) + "YY"},
      {"a flip in the sync: the frame is never seen, the next one is refused",
       Stream().Frame(0, 3).Frame(1, 3).Fault(Kind::Flip, 1, 0x40).Frame(2, 3).Frames(1, 3, 3),
       "Y" + X(1) + "YY"},
      {"a lost byte in page 2: the tail completes the frame",
       Stream().Frames(0, 3, 3).Fault(Kind::Drop, 50).Frames(2, 4, 3).RightGoAhead(),
       "YY" + X(2) + "YY" + report + "D........D"},
      {"five lost bytes: a flush completes the frame, the rest of it is skipped",
       Stream()
           .Frames(0, 2, 3)
           .Fault(Kind::Drop, 10)
           .Fault(Kind::Drop, 11)
           .Fault(Kind::Drop, 12)
           .Fault(Kind::Drop, 13)
           .Fault(Kind::Drop, 14)
           .Flush()
           .Frame(1, 3),
       "Y" + X(1) + "Y"},
      {"an extra byte in page 1",
       Stream().Frames(0, 2, 3).Fault(Kind::Insert, 30, 0xA5).Frame(1, 3), "Y" + X(1) + "Y"},
      {"an extra A5 ahead of the sync", Stream().Frames(0, 3, 3).Fault(Kind::Insert, 0, 0xA5),
       "YYY"},
      {"a repeat of page 0 after its Y: answered, not written again",
       Stream().Frames(0, 1, 3).Frames(0, 2, 3), "YYY"},
      {"a wrong page number: page 3 while page 1 is expected",
       Stream().Frame(0, 3).Frame(3, 3).Frame(1, 3), "Y" + X(1) + "Y"},
      {"a last page beyond the flash and a page beyond the last",
       Stream().Frame(0, 3).Frame(1, 512).Frame(1, 0).Frame(1, 3), "Y" + X(1) + X(1) + "Y"},
      {"a wrong go-ahead: the loader resets with the bit clear",
       Stream().Frames(0, 2, 1).Text("G00000000"), "YY" + report},
      {"a refused go-ahead", Stream().Frames(0, 1, 0).Text("N"), "Y" + report},
      {"a flip in the last frame's tail: the loader resets at once",
       Stream().Frames(0, 2, 1).Fault(Kind::Flip, kCrcAt + 4, 0x08).RightGoAhead(), "YY" + report},
      {"a full image and a right go-ahead: the boot bit set",
       Stream().Frames(0, 300, 511).Frame(302, 511).Frames(300, 512, 511).RightGoAhead(),
       std::string(300, 'Y') + X(300) + std::string(212, 'Y') + report + "D........D"},
      {"a full image whose go-ahead lost a digit, then an N: the bit stays clear",
       Stream().Frames(0, 512, 511).RightGoAhead().Fault(Kind::Drop, 5).Text("N"),
       std::string(512, 'Y') + report},
  };
  Bytes old_flash(512 * 256);
  for (std::size_t i = 0; i < old_flash.size(); ++i) {
    old_flash[i] = static_cast<std::uint8_t>(i * 29 + 3);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes line = c.stream.Line(old_flash);
    const LoaderEnd model = OnModel(line, old_flash);
    const LoaderEnd core =
        RunLoaderOnCore(VerifyingLoaderImage, kStart, old_flash, line, c.answers.size());
    EXPECT_TRUE(Matches(model.answers, c.answers))
        << std::string(model.answers.begin(), model.answers.end());
    EXPECT_EQ(std::string(core.answers.begin(), core.answers.end()),
              std::string(model.answers.begin(), model.answers.end()));
    ExpectSameEnd(model, core);
  }
}

}  // namespace
}  // namespace tilmo::fuzz
