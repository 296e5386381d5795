// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/fake_verifying_loader.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "tests/support/reference_crc.h"

namespace tilmo::test {

namespace {

// Collects synced frames into a flash image, reports the image's CRC-32 and waits for the host to
// echo it. Take applies the line faults and passes what survives to Receive, whose state decides
// between seeking a sync, filling body_ and reading the go-ahead. FrameDone programs or refuses a
// page, and the last page leads through Report to GoAhead, which ends in the reset state. Start
// must run again to leave that state.
constexpr std::size_t kBodyBytes = 4 + 256 + 2;  // page numbers, data, CRC

}  // namespace

// Flash, write counts, refusals and the once-only fault flags survive a restart, while stream
// positions and reply numbers begin again at 0.
void FakeVerifyingLoader::Start(ScriptedChannel& far) {
  ++starts;
  boot_bit = false;
  reset = false;
  stream.clear();
  frames = 0;
  state_ = State::Seek;
  expected_ = 0;
  far.Answer(std::uint8_t{'V'});
}

void FakeVerifyingLoader::Take(ScriptedChannel& far, std::uint8_t byte) {
  const auto at = static_cast<std::int64_t>(stream.size());
  stream.push_back(byte);
  if (gone_) return;
  if (!lost_ && at >= lose_at && at < lose_at + lose_count) {
    // The flag goes up only at the run's last byte, so the whole run is lost: with lose_at 10 and
    // lose_count 3, that is position 12.
    lost_ = at + 1 == lose_at + lose_count;
    return;
  }
  if (!extra_sent_ && at == extra_at) {
    extra_sent_ = true;
    Receive(far, extra_byte);
  }
  if (!flipped_ && at == flip_at) {
    flipped_ = true;
    byte ^= 0xFF;
  }
  Receive(far, byte);
}

void FakeVerifyingLoader::Receive(ScriptedChannel& far, std::uint8_t byte) {
  switch (state_) {
    case State::Seek:
      if (byte == 0xA5) state_ = State::SeekSecond;
      return;
    case State::SeekSecond:
      // A second 0xA5 may itself begin the sync, so A5 A5 5A still opens a frame.
      state_ = byte == 0x5A ? State::Body : byte == 0xA5 ? State::SeekSecond : State::Seek;
      body_.clear();
      return;
    case State::Body:
      body_.push_back(byte);
      if (body_.size() == kBodyBytes) FrameDone(far);
      return;
    case State::AwaitGo:
    case State::GoDigits:
      return GoAhead(far, byte);
    case State::Reset:
      return;
  }
}

void FakeVerifyingLoader::FrameDone(ScriptedChannel& far) {
  // Set before the verdict, because Report moves the state on to AwaitGo after the last page.
  state_ = State::Seek;
  const auto body = std::span(body_);
  // Page numbers come low byte first: 0xFF 0x01 is page 511. The CRC below is high byte first.
  const int page = body[0] | (body[1] << 8);
  const int last = body[2] | (body[3] << 8);
  const std::uint16_t crc = ReferenceCrc16(body.first(4 + 256));
  const bool whole = body[260] == (crc >> 8) && body[261] == (crc & 0xFF);
  if (whole && last < static_cast<int>(kPages) && page <= last && page == expected_) {
    std::copy_n(body.begin() + 4, 256, flash.begin() + page * 256);
    ++page_writes[static_cast<std::size_t>(page)];
    Reply(far, "Y");
    if (page == last) {
      last_ = last;
      Report(far);
    } else {
      ++expected_;
    }
  } else if (whole && last < static_cast<int>(kPages) && page <= last && page + 1 == expected_) {
    Reply(far, "Y");  // a repeat after a lost "Y": nothing is written again
  } else {
    ++refusals;
    // The expected page travels as two characters of upper and lower five bits: page 300 gives 9
    // and 12, sent as 0x39 and 0x6C.
    const std::array<char, 3> refusal{'X', static_cast<char>(0x30 + (expected_ >> 5)),
                                      static_cast<char>(0x60 + (expected_ & 31))};
    Reply(far, std::string(refusal.begin(), refusal.end()));
  }
}

void FakeVerifyingLoader::Reply(ScriptedChannel& far, const std::string& reply) {
  // A lost reply still takes a number.
  const int index = frames++;
  if (index == stray_ahead_of_reply) far.Answer(stray_byte);
  if (index != lose_reply) far.Answer(reply);
  if (index == hang_up_after_reply) {
    far.hang_up_when_empty = true;
    gone_ = true;
  }
}

void FakeVerifyingLoader::Report(ScriptedChannel& far) {
  std::uint32_t crc =
      ReferenceCrc32(std::span(flash).first(static_cast<std::size_t>(last_ + 1) * 256));
  // The count runs on across restarts. The altered value also goes into digits_, so GoAhead
  // compares with what was sent, not with the true CRC.
  if (reports_++ < wrong_reports) crc ^= 1;
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "K%08X", static_cast<unsigned>(crc));
  report = text.data();
  digits_ = report.substr(1);
  go_ahead.clear();
  far.Answer(report);
  state_ = State::AwaitGo;
}

// Zeros of the last frame's tail are skipped; anything but "G" and the same digits resets with
// the bit clear.
void FakeVerifyingLoader::GoAhead(ScriptedChannel& far, std::uint8_t byte) {
  // Only zeros ahead of the first other byte are skipped; later ones must match a digit.
  if (state_ == State::AwaitGo && byte == 0x00) return;
  go_ahead.push_back(static_cast<char>(byte));
  if (state_ == State::AwaitGo) {
    state_ = byte == 'G' ? State::GoDigits : State::Reset;
  } else if (byte != static_cast<std::uint8_t>(digits_[go_ahead.size() - 2])) {
    state_ = State::Reset;
  } else if (go_ahead.size() == 1 + digits_.size()) {
    // A shorter image is confirmed with its "D"s too, but leaves the boot bit clear.
    boot_bit = last_ + 1 == static_cast<int>(kPages);
    if (!done_lost) far.Answer("D" + digits_ + "D");
    state_ = State::Reset;
  }
  reset = state_ == State::Reset;
}

}  // namespace tilmo::test
