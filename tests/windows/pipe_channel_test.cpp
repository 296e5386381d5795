// SPDX-License-Identifier: GPL-2.0-or-later
// The emulator-pipe channel on Windows against a named pipe that the test offers: what is the
// pipe kind's own beyond the channel contract (hang-ups, a far end that floods or stops reading,
// missing and busy pipes, an open anew).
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

class PipeChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Offered());
    io_ = TIOObject::OpenIOObject(server_.Name());
    ASSERT_NE(io_, nullptr);
    ASSERT_TRUE(server_.Accept());
    ASSERT_TRUE(io_->IsOpen());
  }

  NamedPipeServer server_{test::UniquePipeName("pipe")};
  std::unique_ptr<TIOObject> io_;
};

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

// The open carries the system's refusal: a pipe that is not there, or whose one instance is
// taken.
TEST(PipeOpen, AFailedOpenCarriesTheSystemsRefusal) {
  const std::string missing = test::UniquePipeName("missing");
  const OpenResult none = TIOObject::OpenConnection(missing);
  EXPECT_EQ(none.io, nullptr);
  EXPECT_EQ(none.obstacle.what, ConnectionObstacle::What::Unknown);
  EXPECT_EQ(none.obstacle.where, "\\\\.\\pipe\\" + missing);
  EXPECT_EQ(none.obstacle.error.value(), ERROR_FILE_NOT_FOUND);

  NamedPipeServer server(test::UniquePipeName("busy"));
  ASSERT_TRUE(server.Offered());
  const OpenResult first = TIOObject::OpenConnection(server.Name());
  ASSERT_NE(first.io, nullptr);
  EXPECT_EQ(first.obstacle.what, ConnectionObstacle::What::Unknown);
  EXPECT_FALSE(first.obstacle.error);
  const OpenResult second = TIOObject::OpenConnection(server.Name());
  EXPECT_EQ(second.io, nullptr);
  EXPECT_EQ(second.obstacle.error.value(), ERROR_PIPE_BUSY);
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
