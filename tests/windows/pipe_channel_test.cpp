// SPDX-License-Identifier: GPL-2.0-or-later
// The emulator-pipe channel on Windows against a named pipe that the test offers: the channel
// contract (whole writes, reads at count or time limit, silence, hang-ups, close drains then
// releases) and what is the pipe kind's own (opened by name, busy instances, stalled writes).
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "channel/io_object.h"
#include "channel/pipe_io.h"
#include "tests/windows/named_pipe_server.h"

namespace tilmo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::NamedPipeServer;

std::string EveryByteValue(std::size_t length) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(i * 7 + i / 256);
  return bytes;
}

class PipeChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Offered());
    io_ = TIOObject::OpenIOObject(server_.Name());
    ASSERT_NE(io_, nullptr);
    ASSERT_TRUE(server_.Accept());
    ASSERT_TRUE(io_->IsOpen());
  }

  NamedPipeServer server_{test::UniquePipeName("contract")};
  std::unique_ptr<TIOObject> io_;
};

TEST_F(PipeChannel, OpensTheListedNameAsAPipeWithAHandleOfItsOwn) {
  EXPECT_NE(dynamic_cast<TPipeIO*>(io_.get()), nullptr);
  EXPECT_NE(io_->Handle(), 0);
  EXPECT_NE(io_->Handle(), kInvalidHandle);
  EXPECT_TRUE(io_->HangUpEndsSession());
  EXPECT_EQ(io_->EndCause().end, ChannelEnd::Open);
}

TEST_F(PipeChannel, AWholeWriteArrivesAsItIs) {
  // Sixteen times the pipe's buffer, so that the write must go on as the far end reads.
  const std::string sent = EveryByteValue(64 * 1024);
  std::string received;
  std::thread reader([&] { received = server_.Receive(sent.size()); });
  SendString(*io_, sent);
  reader.join();
  EXPECT_TRUE(io_->IsOpen());
  EXPECT_EQ(received.size(), sent.size());
  EXPECT_TRUE(received == sent) << "the bytes arrived changed";
}

TEST_F(PipeChannel, AReadReturnsAtItsCountOrAtItsTimeLimitAndLeavesTheRest) {
  ASSERT_TRUE(
      server_.Send("\n\r\xff"
                   "ab"));
  std::uint8_t three[3] = {};
  auto start = Clock::now();
  EXPECT_EQ(io_->Read(three, Timeout{10240}), 3);
  EXPECT_LT(Clock::now() - start, 5s);
  EXPECT_EQ(std::string(three, three + 3), "\n\r\xff");

  std::uint8_t four[4] = {};
  start = Clock::now();
  EXPECT_EQ(io_->Read(four, Timeout{100}), 2);
  EXPECT_LT(Clock::now() - start, 2s);
  EXPECT_EQ(std::string(four, four + 2), "ab");
  EXPECT_TRUE(io_->IsOpen());
}

TEST_F(PipeChannel, ALateByteEndsTheWaitAndSilenceGivesMinusOne) {
  std::thread late([this] {
    std::this_thread::sleep_for(50ms);
    server_.Send("Y");
  });
  auto start = Clock::now();
  EXPECT_EQ(io_->ReadByte(Timeout{10240}), 'Y');
  EXPECT_LT(Clock::now() - start, 5s);
  late.join();

  start = Clock::now();
  EXPECT_EQ(io_->ReadByte(Timeout{0}), -1);
  EXPECT_EQ(io_->ReadByte(Timeout{100}), -1);
  EXPECT_LT(Clock::now() - start, 2s);
  EXPECT_TRUE(io_->IsOpen());
}

TEST_F(PipeChannel, AHangUpMidReadReturnsWhatCameAndClosesWithItsCause) {
  ASSERT_TRUE(server_.Send("ab"));
  server_.HangUp();
  std::uint8_t four[4] = {};
  EXPECT_EQ(io_->Read(four, Timeout{1024}), 2);
  EXPECT_EQ(std::string(four, four + 2), "ab");
  EXPECT_FALSE(io_->IsOpen());
  EXPECT_EQ(io_->Handle(), 0);
  EXPECT_EQ(io_->EndCause().end, ChannelEnd::HungUp);
  const auto start = Clock::now();
  EXPECT_EQ(io_->ReadByte(Timeout{1024}), -1);
  io_->Close();
  io_.reset();
  EXPECT_LT(Clock::now() - start, 500ms);
}

TEST_F(PipeChannel, CloseDrainsThenReleasesAndClosedStaysClosed) {
  ASSERT_TRUE(server_.Send("late reply"));
  io_->Close();
  EXPECT_FALSE(io_->IsOpen());
  EXPECT_EQ(io_->Handle(), 0);
  EXPECT_EQ(io_->EndCause().end, ChannelEnd::ClosedByHost);
  EXPECT_TRUE(server_.WaitForEnd());
  DWORD waiting = 1;
  EXPECT_FALSE(::PeekNamedPipe(server_.Handle(), nullptr, 0, nullptr, &waiting, nullptr));

  const auto start = Clock::now();
  io_->Close();
  EXPECT_EQ(io_->ReadByte(Timeout{1024}), -1);
  io_->WriteByte('x');
  SendString(*io_, "N#");
  EXPECT_LT(Clock::now() - start, 500ms);
  EXPECT_EQ(io_->EndCause().end, ChannelEnd::ClosedByHost);
}

TEST_F(PipeChannel, DestroyingAnOpenChannelDrainsAndReleases) {
  ASSERT_TRUE(server_.Send("late reply"));
  io_.reset();
  EXPECT_TRUE(server_.WaitForEnd());
}

TEST_F(PipeChannel, CloseEndsWhileTheFarEndKeepsSending) {
  const auto start = Clock::now();
  {
    test::PipeFlood flood(server_.Handle());
    io_->Close();
  }
  EXPECT_FALSE(io_->IsOpen());
  EXPECT_EQ(io_->EndCause().end, ChannelEnd::ClosedByHost);
  EXPECT_LT(Clock::now() - start, 5s);
}

TEST_F(PipeChannel, AWriteToAnEmulatorThatStoppedReadingGivesUpAndCloses) {
  // Far more than the pipe holds, and nobody reads it.
  const std::string sent(1 << 20, 'p');
  const auto start = Clock::now();
  SendString(*io_, sent);
  EXPECT_LT(Clock::now() - start, 30s);
  EXPECT_FALSE(io_->IsOpen());
  EXPECT_EQ(io_->EndCause().end, ChannelEnd::WriteFailed);
}

TEST(PipeOpen, NoSuchPipeOrABusyOneGivesNoChannelAtOnce) {
  const auto start = Clock::now();
  EXPECT_EQ(TIOObject::OpenIOObject(test::UniquePipeName("missing")), nullptr);
  EXPECT_EQ(TIOObject::OpenIOObject(""), nullptr);

  NamedPipeServer server(test::UniquePipeName("busy"));
  ASSERT_TRUE(server.Offered());
  auto first = TIOObject::OpenIOObject(server.Name());
  ASSERT_NE(first, nullptr);
  // The one instance is taken: no waiting for it to become free.
  EXPECT_EQ(TIOObject::OpenIOObject(server.Name()), nullptr);
  EXPECT_LT(Clock::now() - start, 2s);
}

TEST(PipeOpen, OpeningAnewDrainsAndReleasesTheOldConnectionFirst) {
  NamedPipeServer old_server(test::UniquePipeName("old"));
  NamedPipeServer new_server(test::UniquePipeName("new"));
  TPipeIO io;
  ASSERT_TRUE(io.Open(old_server.Name()));
  ASSERT_TRUE(old_server.Accept());
  EXPECT_TRUE(io.Open(new_server.Name()));
  EXPECT_TRUE(old_server.WaitForEnd(1s));
  EXPECT_FALSE(io.Open(""));
  EXPECT_FALSE(io.IsOpen());
}

}  // namespace
}  // namespace tilmo
