// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/scripted_channel.h"

namespace tilmo::test {

// The verifying loader as the host's tests see it: it parses the host's bytes as they arrive
// (frames found by their sync, CRC-16 per frame, the page it expects named in each refusal),
// programs its own flash, reports a CRC-32 of it and waits for the go-ahead. Its checksums are
// its own: it knows nothing of the host code.
struct FakeVerifyingLoader {
  static constexpr std::size_t kPages = 512;

  // The flash, erased until a page is programmed, and non-volatile bit 1.
  std::vector<std::uint8_t> flash = std::vector<std::uint8_t>(kPages * 256, 0xFF);
  bool boot_bit = true;

  // The line, once each. Positions count the host's bytes since the loader started.
  std::int64_t flip_at = -1;  // this byte arrives inverted
  std::int64_t lose_at = -1;  // this byte and the next lose_count - 1 never arrive
  int lose_count = 1;
  std::int64_t extra_at = -1;  // an extra byte arrives just ahead of this one
  std::uint8_t extra_byte = 0x3C;
  // Replies, counted by the frames the loader completed (refused ones too) since it started.
  int stray_ahead_of_reply = -1;  // a stray byte reaches the host just ahead of this reply
  std::uint8_t stray_byte = 'Y';
  int lose_reply = -1;           // this reply never reaches the host
  int hang_up_after_reply = -1;  // the line goes away behind this reply
  // The loader itself.
  int wrong_reports = 0;   // the first this many CRC reports are off by one
  bool done_lost = false;  // the "D"s after the go-ahead never reach the host

  // What happened.
  int starts = 0;
  std::vector<std::uint8_t> stream;  // the host's bytes since the last start, as sent
  int frames = 0;                    // frames completed since the last start
  int refusals = 0;
  std::vector<int> page_writes = std::vector<int>(kPages, 0);  // write-page commands per page
  std::string report;                                          // the last "K" and digits it sent
  std::string go_ahead;  // the last answer to a report, zeros skipped: "G" and digits, or not
  bool reset = false;    // it reset the chip (after the go-ahead or a refusal of it)

  // The go command started it: the bit goes clear and "V" goes out.
  void Start(ScriptedChannel& far);
  // One byte of the host's as the line delivers it.
  void Take(ScriptedChannel& far, std::uint8_t byte);

  // A loader that runs from the start, its "V" queued.
  ScriptedChannel::Responder Responder() {
    return [this](ScriptedChannel& far, std::span<const std::uint8_t> bytes) {
      for (const std::uint8_t byte : bytes) Take(far, byte);
    };
  }

 private:
  enum class State { Seek, SeekSecond, Body, AwaitGo, GoDigits, Reset };
  void Receive(ScriptedChannel& far, std::uint8_t byte);
  void FrameDone(ScriptedChannel& far);
  void Reply(ScriptedChannel& far, const std::string& reply);
  void Report(ScriptedChannel& far);
  void GoAhead(ScriptedChannel& far, std::uint8_t byte);

  State state_ = State::Seek;
  std::vector<std::uint8_t> body_;
  int expected_ = 0;
  int last_ = 0;
  std::string digits_;
  int reports_ = 0;
  bool flipped_ = false;
  bool lost_ = false;
  bool extra_sent_ = false;
  bool gone_ = false;  // the line went away: nothing arrives any more
};

}  // namespace tilmo::test
