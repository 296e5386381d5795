// SPDX-License-Identifier: GPL-2.0-or-later
#include "fuzz/reply_script.h"

#include <algorithm>
#include <stdexcept>

namespace tilmo::fuzz {

// Replays fuzz input as the far end's answers, one record per call, with rest_ holding the records
// not yet used. EncodeReplies writes the same format, so its output replays those replies in turn.
void ReplyScript::AnswerTurn(test::ScriptedChannel& far) {
  if (rest_.empty()) return;
  const std::uint8_t head = rest_.front();
  rest_ = rest_.subspan(1);
  if (head == kFailNextWrite) {
    far.fail_write_at = static_cast<int>(far.writes.size());
    return;
  }
  if (head == kHangUp) {
    far.hang_up_when_empty = true;
    return;
  }
  // A cut-off record gives what is left: length 5 with 2 bytes remaining answers 2.
  const std::size_t length = std::min<std::size_t>(head, rest_.size());
  far.Answer(rest_.first(length));
  rest_ = rest_.subspan(length);
}

std::vector<std::uint8_t> EncodeReplies(const std::vector<std::vector<std::uint8_t>>& replies) {
  // Silence past the end needs no records.
  std::size_t count = replies.size();
  while (count > 0 && replies[count - 1].empty()) --count;
  std::vector<std::uint8_t> records;
  for (std::size_t i = 0; i < count; ++i) {
    const std::vector<std::uint8_t>& reply = replies[i];
    // Longer sizes would read back as the 0xFE or 0xFF commands, or wrap in the byte: 256 to 0.
    if (reply.size() > ReplyScript::kMaxReplyLength) throw std::length_error("reply too long");
    records.push_back(static_cast<std::uint8_t>(reply.size()));
    records.insert(records.end(), reply.begin(), reply.end());
  }
  return records;
}

}  // namespace tilmo::fuzz
