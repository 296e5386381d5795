// SPDX-License-Identifier: GPL-2.0-or-later
#include "channel/io_object.h"

#include <gtest/gtest.h>

#include "tests/support/scripted_channel.h"

namespace tilmo {
namespace {

using test::ScriptedChannel;
using test::VirtualClock;

TEST(OpenIOObject, EmptyNameGivesNoChannel) {
  EXPECT_EQ(TIOObject::OpenIOObject(""), nullptr);
}

// A byte comes back unsigned, so 0xFF is 255 and cannot be taken for the -1 of a read that got no
// answer.
TEST(TIOObject, ReadByteGivesTheByteOrMinusOne) {
  VirtualClock clock;
  ScriptedChannel io(clock);
  io.Answer(std::uint8_t{0xFF});
  io.Answer(std::uint8_t{0x00});
  EXPECT_EQ(io.ReadByte(Timeout{1024}), 255);
  EXPECT_EQ(io.ReadByte(Timeout{1024}), 0);
  EXPECT_EQ(io.ReadByte(Timeout{1024}), -1);
  // Only the third read found nothing scripted, so it alone logged a wait, with the full 1024 it
  // was given.
  EXPECT_EQ(io.waits, std::vector<std::int32_t>{1024});
}

TEST(TIOObject, SendStringWritesEveryByteInOneWrite) {
  VirtualClock clock;
  ScriptedChannel io(clock);
  SendString(io, std::string_view("\x80\x80#", 3));
  // The explicit length keeps the NUL and the "b" after it; a bare literal would end at the NUL.
  SendString(io, std::string_view("a\0b", 3));
  // An empty string must add no entry, not an empty one: the log below holds two writes for three
  // calls.
  SendString(io, "");
  EXPECT_EQ(io.writes, (std::vector<std::vector<std::uint8_t>>{{0x80, 0x80, '#'}, {'a', 0, 'b'}}));
}

TEST(TIOObject, FailedWriteClosesTheChannelQuietly) {
  VirtualClock clock;
  ScriptedChannel io(clock);
  // Zero is the index of the first write. That write is still logged, which is why the count below
  // is 1 once the second one has been dropped.
  io.fail_write_at = 0;
  io.WriteByte(1);
  EXPECT_FALSE(io.IsOpen());
  EXPECT_EQ(io.releases, 1);
  const auto waits = io.waits.size();
  EXPECT_EQ(io.ReadByte(Timeout{1024}), -1);
  EXPECT_EQ(io.waits.size(), waits) << "a closed channel answers at once";
  io.WriteByte(2);
  EXPECT_EQ(io.writes.size(), 1u) << "writes on a closed channel are dropped";
  io.Close();
  EXPECT_EQ(io.releases, 1) << "closing twice releases once";
}

TEST(TIOObject, CloseDrainsUntilTheLineIsQuiet) {
  VirtualClock clock;
  ScriptedChannel io(clock);
  // More than two full reads of 100, so Close has to loop and meets a short read at the end.
  io.Answer(std::string(250, 'x'));
  io.Close();
  EXPECT_FALSE(io.IsOpen());
  EXPECT_EQ(io.releases, 1);
  // Three reads of up to 100 bytes: 100, 100, then 50 and a quiet tenth of a second.
  EXPECT_EQ(io.waits, (std::vector<std::int32_t>{kDrainTimeout.count(), kDrainTimeout.count()}));
}

TEST(TIOObject, EmptyWriteReturnsAtOnceEvenWhenClosed) {
  VirtualClock clock;
  ScriptedChannel io(clock);
  io.Write({});
  io.Close();
  io.Write({});
  EXPECT_TRUE(io.writes.empty());
}

}  // namespace
}  // namespace tilmo
