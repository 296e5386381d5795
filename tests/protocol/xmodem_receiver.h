#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "tests/support/scripted_channel.h"

namespace tilmo::test {

// The boot monitor's XModem side as far as the sender's tests need it: it answers the
// receive command with a start byte, each block's CRC with the next scripted reply (ACK when
// the script has run out) and EOT with the final reply.
struct XModemPeer {
  bool send_start = true;
  std::deque<int> block_replies;  // -1: stay silent
  int final_reply = 0x06;

  std::vector<std::vector<std::uint8_t>> blocks;  // header + data + CRC, as sent
  int eots = 0;

  ScriptedChannel::Responder Responder() {
    return [this](ScriptedChannel& far, std::span<const std::uint8_t> bytes) {
      if (bytes.size() > 1 && bytes[0] == 'S') {
        if (send_start) far.Answer(std::uint8_t{'C'});
        return;
      }
      if (bytes.size() == 3 && bytes[0] == 0x01) {
        blocks.emplace_back(bytes.begin(), bytes.end());
        crc_bytes_ = 0;
        in_block_ = true;
        return;
      }
      if (in_block_) {
        blocks.back().insert(blocks.back().end(), bytes.begin(), bytes.end());
        if (bytes.size() == 1 && ++crc_bytes_ == 2) {
          in_block_ = false;
          int reply = 0x06;
          if (!block_replies.empty()) {
            reply = block_replies.front();
            block_replies.pop_front();
          }
          if (reply >= 0) far.Answer(static_cast<std::uint8_t>(reply));
        }
        return;
      }
      if (bytes.size() == 1 && bytes[0] == 0x04) {
        ++eots;
        if (final_reply >= 0) far.Answer(static_cast<std::uint8_t>(final_reply));
      }
    };
  }

 private:
  bool in_block_ = false;
  int crc_bytes_ = 0;
};

}  // namespace tilmo::test
