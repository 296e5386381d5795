#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tests/support/scripted_channel.h"

namespace tilmo::fuzz {

// The far end of a fuzzed download: one record per system write of the host, queued as soon as
// the write arrives. A record is a length byte (0 to kMaxReplyLength) and that many bytes; the
// length byte kFailNextWrite makes the host's next write fail, kHangUp makes the far end hang
// up once the host has read what is queued. Past the last record the far end is silent.
class ReplyScript {
 public:
  static constexpr std::uint8_t kMaxReplyLength = 0xFD;
  static constexpr std::uint8_t kFailNextWrite = 0xFE;
  static constexpr std::uint8_t kHangUp = 0xFF;

  explicit ReplyScript(std::span<const std::uint8_t> records) : rest_(records) {}

  // The answer to the write the far end has just taken.
  void AnswerWrite(test::ScriptedChannel& far);

 private:
  std::span<const std::uint8_t> rest_;
};

// The records that give these replies, one per host write.
std::vector<std::uint8_t> EncodeReplies(const std::vector<std::vector<std::uint8_t>>& replies);

}  // namespace tilmo::fuzz
