// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol/flash_geometry.h"
#include "protocol/tab.h"

namespace tilmo {

// The device agent's command letters, and the letters it answers with.
// Every host frame starts with these two bytes.
inline constexpr std::uint8_t kAgentSyncFirst = 0xA5;
inline constexpr std::uint8_t kAgentSyncSecond = 0x5A;
inline constexpr std::uint8_t kAgentSums = 'S';
inline constexpr std::uint8_t kAgentRead = 'R';
inline constexpr std::uint8_t kAgentBegin = 'B';
inline constexpr std::uint8_t kAgentWrite = 'W';
inline constexpr std::uint8_t kAgentFill = 'F';
inline constexpr std::uint8_t kAgentCheck = 'C';
inline constexpr std::uint8_t kAgentGoAhead = 'G';
inline constexpr std::uint8_t kAgentEnd = 'E';
inline constexpr std::uint8_t kAgentPage = 'P';      // a page frame of a read
inline constexpr std::uint8_t kAgentTaken = 'Y';     // a write or fill frame programmed
inline constexpr std::uint8_t kAgentRefused = 'X';   // a frame refused, the sequence expected
inline constexpr std::uint8_t kAgentCheckSum = 'K';  // the CRC-32 of a check
inline constexpr std::uint8_t kAgentDone = 'D';      // the bit set after the go-ahead

// A host frame: two sync bytes, the command, its body, a CRC-16 over the command and the body
// (high byte first), and four zeros that complete a frame short of a few bytes.
inline constexpr std::size_t kAgentTail = 4;
inline constexpr std::size_t kAgentFrameOverhead = 2 + 1 + 2 + kAgentTail;
// The longest frame, a page's write: what a flush of zeros must outlast.
inline constexpr std::size_t kAgentWriteBody = 4 + kPageSize;
inline constexpr std::size_t kAgentLongestFrame = kAgentFrameOverhead + kAgentWriteBody;
// A read's page frame: 'P', the page (2), the data, the CRC-16 over the number and the data.
inline constexpr std::size_t kAgentPageFrame = 1 + 2 + kPageSize + 2;

TAB AgentFrame(std::uint8_t command, std::span<const std::uint8_t> body);
// An 'E' whose CRC is wrong: a running agent refuses it with an 'X' and does nothing else, so
// that an answer to it says the agent still listens. A boot monitor that the agent reset into
// finds in it no command's end.
TAB AgentProbeFrame();
// The body of a range or a count: two numbers, low byte first.
TAB AgentNumbers(int first, int second);

// A sequence number as the agent answers it: '0' + n / 32, then 0x60 + n % 32.
inline constexpr std::uint8_t SeqHigh(int seq) {
  return static_cast<std::uint8_t>('0' + seq / 32);
}
inline constexpr std::uint8_t SeqLow(int seq) {
  return static_cast<std::uint8_t>(0x60 + seq % 32);
}

// The first of a sequence number's two bytes: '0' to '?' for 0 to 511, and '@' for 512, which a
// refusal names once every frame of a write of 512 was taken.
inline constexpr bool IsSeqHigh(std::int32_t byte) {
  return byte >= 0x30 && byte <= 0x40;
}
// The sequence number two answer bytes name, 0 to 512; -1 for bytes no answer sends.
int AgentSequence(std::int32_t high, std::int32_t low);

// A page of one repeated byte travels as a fill: that byte, or none.
int FillValue(std::span<const std::uint8_t> page);

// Little-endian numbers of the agent's answers.
std::uint32_t ReadLe32(std::span<const std::uint8_t> bytes);
// Whether `crc` (two bytes, high first) is the CRC-16 over `covered`.
bool Crc16Matches(std::span<const std::uint8_t> covered, std::span<const std::uint8_t> crc);

}  // namespace tilmo
