// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/xmodem.h"

#include <algorithm>
#include <array>

#include "protocol/crc16.h"
#include "protocol/monitor.h"

namespace tilmo {

namespace {

// Uploads a byte range through the boot monitor's XModem receiver: a receive command with the
// address and the padded length, a wait for the receiver's "C", the 128-byte blocks in order, then
// an end byte that must be acknowledged too. Each block has to be acknowledged before the next one
// goes out. The first stage that fails ends the upload with a fault of its own, and nothing more
// is sent.
constexpr std::size_t kBlockSize = 128;
constexpr std::uint8_t kSoh = 0x01;
constexpr std::uint8_t kEot = 0x04;
constexpr std::int32_t kAck = 0x06;
constexpr std::int32_t kStart = 'C';

// Noise and silence use up the same reads: a stray byte costs one of them just as a timeout does.
bool AwaitStart(TIOObject& io) {
  for (int read = 0; read < kStartReads; ++read) {
    if (io.ReadByte(kReplyTimeout) == kStart) return true;
  }
  return false;
}

enum class BlockReply { Acked, Silent, Exhausted };

// Sends one block until it is acknowledged; any other reply byte brings it again.
BlockReply SendBlock(TIOObject& io, std::span<const std::uint8_t> block, std::uint32_t number) {
  // The number wraps after 255: block 256 goes out as 00 FF, block 1 as 01 FE.
  const auto n = static_cast<std::uint8_t>(number & 0xFF);
  const std::array<std::uint8_t, 3> header{kSoh, n, static_cast<std::uint8_t>(0xFF - n)};
  const std::uint16_t crc = Crc16Xmodem(block);
  for (int sends = 0; sends < kMaxBlockSends; ++sends) {
    io.Write(header);
    io.Write(block);
    io.WriteByte(static_cast<std::uint8_t>(crc >> 8));
    io.WriteByte(static_cast<std::uint8_t>(crc & 0xFF));
    const std::int32_t reply = io.ReadByte(kBlockReplyTimeout);
    if (reply == kAck) return BlockReply::Acked;
    // Silence is not retried: only a wrong reply byte leads to another send.
    if (reply < 0) return BlockReply::Silent;
  }
  return BlockReply::Exhausted;
}

}  // namespace

TransferFault XModemSend(TIOObject& io, std::span<const std::uint8_t> bytes,
                         std::uint32_t address) {
  if (bytes.size() > kMaxXModemLength) return TransferFault::TooLarge;
  // Rounds up to whole blocks: 130 + 127 = 257, and the mask clears the low seven bits to give
  // 256. The size check above keeps the sum within the mask's 20 bits.
  const std::size_t padded = (bytes.size() + kBlockSize - 1) & kMaxXModemLength;

  SendString(io, ReceiveCommand(address, static_cast<std::uint32_t>(padded)));
  if (!AwaitStart(io)) return TransferFault::NoStart;
  // Each block goes out of a copy of its own, so that the caller's bytes stay as they are and
  // only the last block needs filling.
  std::array<std::uint8_t, kBlockSize> block{};
  for (std::size_t offset = 0; offset < padded; offset += kBlockSize) {
    // Padding adds less than a block, so the offset stays below the size and the subtraction
    // cannot wrap.
    const std::size_t take = std::min(kBlockSize, bytes.size() - offset);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), take, block.begin());
    std::fill(block.begin() + static_cast<std::ptrdiff_t>(take), block.end(), 0x00);
    const auto number = static_cast<std::uint32_t>(offset / kBlockSize + 1);
    switch (SendBlock(io, block, number)) {
      case BlockReply::Acked:
        break;
      case BlockReply::Silent:
        return TransferFault::NoAck;
      case BlockReply::Exhausted:
        return TransferFault::TooManyRetries;
    }
  }
  io.WriteByte(kEot);
  if (io.ReadByte(kReplyTimeout) != kAck) return TransferFault::NoFinalAck;
  return TransferFault::None;
}

}  // namespace tilmo
