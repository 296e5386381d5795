// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/agent_frame.h"

#include <algorithm>
#include <array>

#include "protocol/crc16.h"

namespace tilmo {

// Builds the byte frames sent to the agent and decodes the numbers and checksums in its answers,
// keeping no state between calls. The probe is an ordinary frame with its CRC spoiled afterwards.
TAB AgentFrame(std::uint8_t command, std::span<const std::uint8_t> body) {
  TAB frame;
  frame.reserve(kAgentFrameOverhead + body.size());
  frame.push_back(kAgentSyncFirst);
  frame.push_back(kAgentSyncSecond);
  frame.push_back(command);
  frame.insert(frame.end(), body.begin(), body.end());
  // The CRC covers the command and the body, not the sync.
  const std::uint16_t crc = Crc16Xmodem(std::span(frame).subspan(2));
  frame.push_back(static_cast<std::uint8_t>(crc >> 8));
  frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  frame.insert(frame.end(), kAgentTail, 0x00);
  return frame;
}

TAB AgentProbeFrame() {
  TAB frame = AgentFrame(kAgentEnd, std::array<std::uint8_t, 4>{});
  // With a four-byte body at 3 to 6, the CRC sits at 7 and 8; inverted, it can't match.
  frame[7] ^= 0xFF;
  frame[8] ^= 0xFF;
  return frame;
}

TAB AgentNumbers(int first, int second) {
  return {static_cast<std::uint8_t>(first & 0xFF), static_cast<std::uint8_t>(first >> 8),
          static_cast<std::uint8_t>(second & 0xFF), static_cast<std::uint8_t>(second >> 8)};
}

int AgentSequence(std::int32_t high, std::int32_t low) {
  if (!IsSeqHigh(high) || low < 0x60 || low > 0x7F) return -1;
  const int seq = ((high - 0x30) << 5) | (low - 0x60);
  // The range checks alone let 0x40, 0x61 through as 513; 0x40, 0x60 gives 512, the highest
  // accepted.
  return seq <= kFlashPages ? seq : -1;
}

int FillValue(std::span<const std::uint8_t> page) {
  // An int result keeps -1 apart from a page of 0xFF, which gives 255.
  if (page.empty()) return -1;
  const std::uint8_t value = page.front();
  return std::all_of(page.begin(), page.end(), [value](std::uint8_t b) { return b == value; })
             ? value
             : -1;
}

std::uint32_t ReadLe32(std::span<const std::uint8_t> bytes) {
  // Needs at least four bytes. The cast keeps a top byte of 0x80 or more from overflowing a signed
  // int.
  return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
         (static_cast<std::uint32_t>(bytes[3]) << 24);
}

bool Crc16Matches(std::span<const std::uint8_t> covered, std::span<const std::uint8_t> crc) {
  const std::uint16_t expected = Crc16Xmodem(covered);
  // The size is tested first, so a short span is never indexed.
  return crc.size() == 2 && crc[0] == (expected >> 8) && crc[1] == (expected & 0xFF);
}

}  // namespace tilmo
