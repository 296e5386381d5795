#include "protocol/xmodem.h"

#include <array>

#include "protocol/crc16.h"
#include "protocol/monitor.h"

namespace tilmo {

namespace {

constexpr std::size_t kBlockSize = 128;
constexpr std::uint8_t kSoh = 0x01;
constexpr std::uint8_t kEot = 0x04;
constexpr std::int32_t kAck = 0x06;
constexpr std::int32_t kStart = 'C';

bool AwaitStart(TIOObject& io) {
  for (int read = 0; read < kStartReads; ++read) {
    if (io.ReadByte(kReplyTimeout) == kStart) return true;
  }
  return false;
}

enum class BlockReply { Acked, Silent, Exhausted };

// Sends one block until it is acknowledged; any other reply byte brings it again.
BlockReply SendBlock(TIOObject& io, std::span<const std::uint8_t> block, std::uint32_t number) {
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
    if (reply < 0) return BlockReply::Silent;
  }
  return BlockReply::Exhausted;
}

}  // namespace

TransferFault XModemSend(TIOObject& io, TAB buffer, std::uint32_t address) {
  if (buffer.size() > kMaxXModemLength) return TransferFault::TooLarge;
  const std::size_t padded = (buffer.size() + kBlockSize - 1) & kMaxXModemLength;
  buffer.resize(padded, 0x00);

  SendString(io, ReceiveCommand(address, static_cast<std::uint32_t>(padded)));
  if (!AwaitStart(io)) return TransferFault::NoStart;
  const std::span<const std::uint8_t> data(buffer);
  for (std::size_t offset = 0; offset < padded; offset += kBlockSize) {
    const auto number = static_cast<std::uint32_t>(offset / kBlockSize + 1);
    switch (SendBlock(io, data.subspan(offset, kBlockSize), number)) {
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
