// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/xmodem.h"
#include "protocol/tab.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "protocol/crc16.h"
#include "tests/support/fake_calculator.h"
#include "tests/support/sample_image.h"
#include "tests/support/scripted_channel.h"

namespace tilmo {
namespace {

using test::FakeCalculator;
using test::SampleImage;
using test::ScriptedChannel;
using test::VirtualClock;

// One sender with its scripted far end. The member order matters: members are initialised in the
// order they are declared, and io is built from clock and peer, so both must stand above it.
struct Upload {
  VirtualClock clock;
  FakeCalculator peer;
  ScriptedChannel io{clock, peer.Responder()};

  TransferFault Send(const TAB& buffer, std::uint32_t address = 0x00200B40) {
    return XModemSend(io, buffer, address);
  }
  // at(0) throws when the peer recorded no command, so such a test fails cleanly instead of
  // reading past the end of an empty vector.
  std::string Command() const { return peer.commands.at(0); }
};

TEST(Crc16Xmodem, CheckValues) {
  const std::vector<std::uint8_t> zeros(128, 0x00), ones(128, 0xFF);
  std::vector<std::uint8_t> counting(128);
  std::iota(counting.begin(), counting.end(), 0);
  const std::string digits = "123456789";
  // All zeros giving 0 pins the register's starting value at zero; a start of 0xFFFF would give
  // another sum here.
  EXPECT_EQ(Crc16Xmodem(zeros), 0x0000);
  EXPECT_EQ(Crc16Xmodem(ones), 0xEDA9);
  EXPECT_EQ(Crc16Xmodem(counting), 0xE80A);
  EXPECT_EQ(Crc16Xmodem(std::span(reinterpret_cast<const std::uint8_t*>(digits.data()), 9)),
            0x31C3);
}

TEST(XModemSend, PageLoaderGoesAsThreeBlocks) {
  Upload u;
  // 304 bytes are two whole blocks and 48 bytes over, so the third block carries 80 zeros and the
  // command announces 3 * 128 = 384 = 0x180.
  const TAB loader = SampleImage(304);
  ASSERT_EQ(u.Send(loader), TransferFault::None);
  EXPECT_EQ(u.Command(), "S00200B40,00000180#");
  ASSERT_EQ(u.peer.blocks.size(), 3u);

  std::vector<std::uint8_t> padded = loader;
  padded.resize(384, 0x00);
  for (std::size_t n = 1; n <= 3; ++n) {
    const auto data = std::span(padded).subspan((n - 1) * 128, 128);
    // The CRC covers the 128 data bytes with their padding, but not the three header bytes.
    const std::uint16_t crc = Crc16Xmodem(data);
    std::vector<std::uint8_t> expected(3 + 128 + 2);
    expected[0] = 0x01;
    expected[1] = static_cast<std::uint8_t>(n);
    // The complement of the block number: block 1 travels as 01 FE, block 3 as 03 FC.
    expected[2] = static_cast<std::uint8_t>(0xFF - n);
    std::copy(data.begin(), data.end(), expected.begin() + 3);
    // High byte first.
    expected[131] = static_cast<std::uint8_t>(crc >> 8);
    expected[132] = static_cast<std::uint8_t>(crc & 0xFF);
    EXPECT_EQ(u.peer.blocks[n - 1], expected) << "block " << n;
  }
  // The command, the blocks and EOT once, last: nothing else goes on the line.
  const std::string command = u.Command();
  std::vector<std::uint8_t> wire(command.begin(), command.end());
  for (const auto& block : u.peer.blocks) wire.insert(wire.end(), block.begin(), block.end());
  wire.push_back(0x04);
  EXPECT_EQ(u.io.written, wire);
  EXPECT_EQ(u.peer.eots, 1);
  EXPECT_EQ(u.peer.bad_blocks, 0) << "the receiver's own CRC agrees";
}

// One byte over a block costs a whole block: 129 is announced as 0x100. An empty image still gets
// its command and the closing EOT, with no block between them.
TEST(XModemSend, AnnouncesTheLengthPaddedToWholeBlocks) {
  const struct {
    std::size_t length;
    const char* command;
    std::size_t blocks;
  } cases[] = {
      {0, "S00200B40,00000000#", 0},
      {128, "S00200B40,00000080#", 1},
      {129, "S00200B40,00000100#", 2},
  };
  for (const auto& c : cases) {
    Upload u;
    EXPECT_EQ(u.Send(SampleImage(c.length)), TransferFault::None);
    EXPECT_EQ(u.Command(), c.command);
    EXPECT_EQ(u.peer.blocks.size(), c.blocks);
    EXPECT_EQ(u.peer.eots, 1);
  }
}

TEST(XModemSend, BlockNumbersWrapAtByteSize) {
  Upload u;
  ASSERT_EQ(u.Send(SampleImage(257 * 128)), TransferFault::None);
  ASSERT_EQ(u.peer.blocks.size(), 257u);
  EXPECT_EQ(u.peer.bad_blocks, 0);
  // Numbering starts at 1, so index 254 holds block 255 (FF 00). Block 256 wraps to 00 FF and
  // block 257 to 01 FE; 257 blocks are the fewest that show the number after the wrap.
  const std::vector<std::uint8_t> numbers[] = {{0xFF, 0x00}, {0x00, 0xFF}, {0x01, 0xFE}};
  for (int i = 0; i < 3; ++i) {
    const auto& block = u.peer.blocks[254 + i];
    EXPECT_EQ(std::vector<std::uint8_t>(block.begin() + 1, block.begin() + 3), numbers[i]);
  }
}

TEST(XModemSend, TopBitAddressIsWrittenUnsigned) {
  Upload u;
  // This address does not fit a signed 32-bit integer, so signed formatting or widening would show
  // up in the command's eight digits.
  EXPECT_EQ(u.Send(SampleImage(10), 0x80000000), TransferFault::None);
  EXPECT_EQ(u.Command(), "S80000000,00000080#");
}

TEST(XModemSend, AnyOtherReplyBringsTheSameBlockAgain) {
  Upload u;
  // Two refusals and then an ACK make three sends of a one-block image. The 'x' shows that a byte
  // which is neither ACK nor NAK also counts as a refusal.
  u.peer.block_replies = {0x15, 'x', 0x06};
  ASSERT_EQ(u.Send(SampleImage(128)), TransferFault::None);
  ASSERT_EQ(u.peer.blocks.size(), 3u);
  EXPECT_EQ(u.peer.blocks[0], u.peer.blocks[1]);
  EXPECT_EQ(u.peer.blocks[1], u.peer.blocks[2]);
}

TEST(XModemSend, Failures) {
  // The image is two blocks long, so blocks_sent 2 means each went once. In the silence row the
  // second block is not repeated: only a wrong reply brings a resend, while a missing one ends the
  // transfer with NoAck.
  const struct {
    const char* name;
    bool sends_start;
    std::deque<int> block_replies;
    int final_reply;
    std::size_t blocks_sent;
    TransferFault fault;
  } cases[] = {
      {"no start byte", false, {}, 0x06, 0, TransferFault::NoStart},
      {"silence after a block", true, {0x06, -1}, 0x06, 2, TransferFault::NoAck},
      {"NAK after EOT", true, {}, 0x15, 2, TransferFault::NoFinalAck},
      {"silence after EOT", true, {}, -1, 2, TransferFault::NoFinalAck},
      // A receiver that refuses a block for ever does not keep the sender for ever.
      {"endless NAKs", true, std::deque<int>(50, 0x15), 0x06, kMaxBlockSends,
       TransferFault::TooManyRetries},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Upload u;
    u.peer.sends_start = c.sends_start;
    u.peer.block_replies = c.block_replies;
    u.peer.final_reply = c.final_reply;
    EXPECT_EQ(u.Send(SampleImage(256)), c.fault);
    EXPECT_EQ(u.peer.blocks.size(), c.blocks_sent);
    // At most one, since the transfers that fail earlier may never reach EOT.
    EXPECT_LE(u.peer.eots, 1) << "EOT is never sent twice";
  }
}

TEST(XModemSend, StartWaitTakesFiveReads) {
  {
    Upload u;  // silence: five one-second waits
    u.peer.sends_start = false;
    EXPECT_EQ(u.Send(SampleImage(1)), TransferFault::NoStart);
    // Each read that runs out adds its timeout to waits, here 1024 ticks for a second.
    EXPECT_EQ(u.io.waits, std::vector<std::int32_t>(5, 1024));
  }
  {
    Upload u;  // five stray bytes end the wait at once
    u.peer.sends_start = false;
    // Queued before the send begins, so these bytes are already there when the sender looks for
    // its start byte. Each uses up one of the five reads without any waiting.
    u.io.Answer("\x15\x15\x15\x15\x15");
    EXPECT_EQ(u.Send(SampleImage(1)), TransferFault::NoStart);
    EXPECT_TRUE(u.io.waits.empty());
    EXPECT_EQ(u.io.WrittenText(), u.Command()) << "nothing but the receive command goes out";
  }
  {
    Upload u;  // four stray bytes, then the start byte
    // The peer's own start byte queues behind these four and is taken by the fifth read, the last
    // one allowed.
    u.io.Answer("\x15\x15\x15\x15");
    EXPECT_EQ(u.Send(SampleImage(1)), TransferFault::None);
  }
}

}  // namespace
}  // namespace tilmo
