// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tests/support/scripted_channel.h"

namespace tilmo::fuzz {

// The far end of a fuzzed download: one record per turn of the host (the bytes it wrote before
// its next read, however many writes they took), queued before that read. A record is a length
// byte (0 to kMaxReplyLength) and that many bytes; the length byte kFailNextWrite makes the
// host's next write fail, kHangUp makes the far end hang up once the host has read what is
// queued. Past the last record the far end is silent.
class ReplyScript {
 public:
  static constexpr std::uint8_t kMaxReplyLength = 0xFD;
  static constexpr std::uint8_t kFailNextWrite = 0xFE;
  static constexpr std::uint8_t kHangUp = 0xFF;

  explicit ReplyScript(std::span<const std::uint8_t> records) : rest_(records) {}

  // The answer to the turn the far end has just taken.
  void AnswerTurn(test::ScriptedChannel& far);

 private:
  std::span<const std::uint8_t> rest_;
};

// The records that give these replies, one per turn of the host.
std::vector<std::uint8_t> EncodeReplies(const std::vector<std::vector<std::uint8_t>>& replies);

}  // namespace tilmo::fuzz
