// SPDX-License-Identifier: GPL-2.0-or-later
// What every channel kind promises its callers on Windows, run against each kind over a line
// whose far end the test holds: the serial kind on a COM port joined back to back with a second
// one (skipped unless serial_over_pty.sh gives the pair), the pipe kind on a named pipe that the
// test offers.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>

#include "channel/io_object.h"
#include "channel/pipe_io.h"
#include "channel/serial_io.h"
#include "tests/windows/far_port.h"
#include "tests/windows/named_pipe_server.h"

namespace tilmo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The serial kind opens TILMO_TEST_COM; the test holds TILMO_TEST_FAR_COM.
class SerialOnComPair {
 public:
  using Channel = TRS232IO;
  // A calculator's reset never closes the port.
  static constexpr bool kHangUpEndsSession = false;
  // Many times what the line holds, and the time the far end has to take it in at 115200 baud.
  static constexpr std::size_t kWholeWrite = 16 * 1024;
  static constexpr Clock::duration kWholeWriteTime = 20s;

  // Why the kind cannot run here; empty when it can.
  static std::string Missing() { return test::TestCom().empty() ? "no COM port pair given" : ""; }
  std::unique_ptr<TIOObject> Connect() {
    far_ = std::make_unique<test::FarPort>(test::TestFarCom());
    if (!far_->Open()) return nullptr;
    return TIOObject::OpenIOObject(test::TestCom());
  }
  bool Send(const std::string& bytes) { return far_->Send(bytes); }
  std::string Receive(std::size_t count, Clock::duration limit) {
    return far_->Receive(count, limit);
  }
  // True once the channel has let its end go: the port opens again.
  bool Released() { return TIOObject::OpenIOObject(test::TestCom()) != nullptr; }

 private:
  std::unique_ptr<test::FarPort> far_;
};

// The pipe kind opens a named pipe of the emulator pattern that the test offers.
class PipeOnNamedPipe {
 public:
  using Channel = TPipeIO;
  // An emulator closes its pipe when its calculator resets.
  static constexpr bool kHangUpEndsSession = true;
  // Sixteen times the pipe's buffer, so that the write must go on as the far end reads.
  static constexpr std::size_t kWholeWrite = 64 * 1024;
  static constexpr Clock::duration kWholeWriteTime = 5s;

  static std::string Missing() { return {}; }
  std::unique_ptr<TIOObject> Connect() {
    if (!server_.Offered()) return nullptr;
    std::unique_ptr<TIOObject> io = TIOObject::OpenIOObject(server_.Name());
    if (io == nullptr || !server_.Accept()) return nullptr;
    return io;
  }
  bool Send(const std::string& bytes) { return server_.Send(bytes); }
  std::string Receive(std::size_t count, Clock::duration limit) {
    return server_.Receive(count, limit);
  }
  // True once the channel has let its end go: the pipe is no longer connected.
  bool Released() {
    if (!server_.WaitForEnd()) return false;
    DWORD waiting = 1;
    return !::PeekNamedPipe(server_.Handle(), nullptr, 0, nullptr, &waiting, nullptr);
  }

 private:
  test::NamedPipeServer server_{test::UniquePipeName("contract")};
};

template <class Line>
class ChannelContract : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = Line::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    io_ = line_.Connect();
    ASSERT_NE(io_, nullptr);
    ASSERT_TRUE(io_->IsOpen());
  }

  Line line_;
  std::unique_ptr<TIOObject> io_;
};

using Kinds = ::testing::Types<SerialOnComPair, PipeOnNamedPipe>;
class KindNames {
 public:
  template <class Line>
  static std::string GetName(int) {
    return std::is_same_v<Line, SerialOnComPair> ? "Serial" : "Pipe";
  }
};
TYPED_TEST_SUITE(ChannelContract, Kinds, KindNames);

std::string EveryByteValue(std::size_t length) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(i * 7 + i / 256);
  return bytes;
}

TYPED_TEST(ChannelContract, OpensTheNameAsItsKindWithAHandleOfItsOwn) {
  EXPECT_NE(dynamic_cast<typename TypeParam::Channel*>(this->io_.get()), nullptr);
  EXPECT_NE(this->io_->Handle(), 0);
  EXPECT_NE(this->io_->Handle(), kInvalidHandle);
  EXPECT_EQ(this->io_->HangUpEndsSession(), TypeParam::kHangUpEndsSession);
  EXPECT_EQ(this->io_->EndCause().end, ChannelEnd::Open);
}

TYPED_TEST(ChannelContract, AWholeWriteArrivesAsItIs) {
  const std::string sent = EveryByteValue(TypeParam::kWholeWrite);
  std::string received;
  std::thread reader(
      [&] { received = this->line_.Receive(sent.size(), TypeParam::kWholeWriteTime); });
  SendString(*this->io_, sent);
  reader.join();
  EXPECT_TRUE(this->io_->IsOpen());
  EXPECT_EQ(received.size(), sent.size());
  EXPECT_TRUE(received == sent) << "the bytes arrived changed";
}

TYPED_TEST(ChannelContract, AReadReturnsAtItsCountOrAtItsTimeLimitAndLeavesTheRest) {
  ASSERT_TRUE(
      this->line_.Send("\n\r\xff"
                       "ab"));
  std::uint8_t three[3] = {};
  auto start = Clock::now();
  EXPECT_EQ(this->io_->Read(three, Timeout{10240}), 3);
  EXPECT_LT(Clock::now() - start, 5s);
  EXPECT_EQ(std::string(three, three + 3), "\n\r\xff");

  std::uint8_t four[4] = {};
  start = Clock::now();
  EXPECT_EQ(this->io_->Read(four, Timeout{100}), 2);
  EXPECT_LT(Clock::now() - start, 2s);
  EXPECT_EQ(std::string(four, four + 2), "ab");
  EXPECT_TRUE(this->io_->IsOpen());
}

TYPED_TEST(ChannelContract, ALateByteEndsTheWaitAndSilenceGivesMinusOne) {
  std::thread late([this] {
    std::this_thread::sleep_for(50ms);
    this->line_.Send("Y");
  });
  auto start = Clock::now();
  EXPECT_EQ(this->io_->ReadByte(Timeout{10240}), 'Y');
  EXPECT_LT(Clock::now() - start, 5s);
  late.join();

  start = Clock::now();
  EXPECT_EQ(this->io_->ReadByte(Timeout{0}), -1);
  EXPECT_EQ(this->io_->ReadByte(Timeout{100}), -1);
  EXPECT_LT(Clock::now() - start, 2s);
  EXPECT_TRUE(this->io_->IsOpen());
}

TYPED_TEST(ChannelContract, CloseDrainsThenReleasesAndClosedStaysClosed) {
  ASSERT_TRUE(this->line_.Send("late reply"));
  this->io_->Close();
  EXPECT_FALSE(this->io_->IsOpen());
  EXPECT_EQ(this->io_->Handle(), 0);
  EXPECT_EQ(this->io_->EndCause().end, ChannelEnd::ClosedByHost);
  EXPECT_TRUE(this->line_.Released());

  const auto start = Clock::now();
  this->io_->Close();
  EXPECT_EQ(this->io_->ReadByte(Timeout{1024}), -1);
  this->io_->WriteByte('x');
  SendString(*this->io_, "N#");
  EXPECT_LT(Clock::now() - start, 500ms);
  EXPECT_EQ(this->io_->EndCause().end, ChannelEnd::ClosedByHost);
}

TYPED_TEST(ChannelContract, DestroyingAnOpenChannelDrainsAndReleases) {
  ASSERT_TRUE(this->line_.Send("late reply"));
  this->io_.reset();
  EXPECT_TRUE(this->line_.Released());
}

}  // namespace
}  // namespace tilmo
