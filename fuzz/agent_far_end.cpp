// SPDX-License-Identifier: GPL-2.0-or-later
#include "fuzz/agent_far_end.h"

#include <array>

namespace tilmo::fuzz {

// Carries each turn of the host's bytes through one faulty line into the agent, whose answers
// collect in a private channel. PassAnswers then empties that channel through the second faulty
// line into the host's channel. The callbacks hold `this` and reach the host's channel through
// far_, so each entry point sets far_ before any byte is carried.
AgentFarEnd::AgentFarEnd(std::vector<LineFault> to_agent, std::vector<LineFault> to_host)
    : to_agent_(std::move(to_agent), {[this](std::uint8_t byte) { agent_.Take(agent_side_, byte); },
                                      [this](std::uint8_t byte) { agent_side_.Answer(byte); },
                                      [this](const LineFault& fault) {
                                        struck_.push_back({false, fault});
                                      }}),
      to_host_(std::move(to_host), {[this](std::uint8_t byte) {
                                      if (!gone_) far_->Answer(byte);
                                    },
                                    [this](std::uint8_t) {
                                      // PassAnswers may still be carrying bytes at this point; the
                                      // flag drops the rest, while answers already delivered stay
                                      // readable.
                                      gone_ = true;
                                      far_->hang_up_when_empty = true;
                                    },
                                    [this](const LineFault& fault) {
                                      if (!gone_) struck_.push_back({true, fault});
                                    }}) {}

void AgentFarEnd::Start(test::ScriptedChannel& far) {
  far_ = &far;
  agent_.Start(agent_side_);
  PassAnswers(far);
}

void AgentFarEnd::Take(test::ScriptedChannel& far, std::span<const std::uint8_t> bytes) {
  far_ = &far;
  if (gone_) return;
  for (const std::uint8_t byte : bytes) to_agent_.Carry(byte);
  PassAnswers(far);
}

void AgentFarEnd::PassAnswers(test::ScriptedChannel& far) {
  far_ = &far;
  std::array<std::uint8_t, 4096> piece{};
  for (;;) {
    const std::int32_t got = agent_side_.Read(piece, Timeout{0});
    for (std::int32_t i = 0; i < got; ++i) to_host_.Carry(piece[static_cast<std::size_t>(i)]);
    // A short read means the channel is drained; exactly 4096 bytes may leave more behind, so the
    // loop reads again.
    if (got < static_cast<std::int32_t>(piece.size())) return;
  }
}

}  // namespace tilmo::fuzz
