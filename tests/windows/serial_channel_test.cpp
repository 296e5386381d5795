// SPDX-License-Identifier: GPL-2.0-or-later
// The serial channel on Windows over a COM port whose far end the test holds as a second COM
// port (TILMO_TEST_COM and TILMO_TEST_FAR_COM, joined back to back by serial_over_pty.sh):
// whole writes, reads at count or time limit, silence, close drains then releases.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "channel/io_object.h"
#include "channel/serial_io.h"

namespace tilmo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The far end: a port read and written as it is, reads returning at once.
class FarPort {
 public:
  explicit FarPort(const std::string& name)
      : port_(::CreateFileA(("\\\\.\\" + name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr)) {
    if (port_ == INVALID_HANDLE_VALUE) return;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    ::GetCommState(port_, &dcb);
    dcb.BaudRate = CBR_115200;
    dcb.fBinary = TRUE;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    ::SetCommState(port_, &dcb);
    COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 0, 0};
    ::SetCommTimeouts(port_, &timeouts);
  }
  ~FarPort() {
    if (port_ != INVALID_HANDLE_VALUE) ::CloseHandle(port_);
  }
  FarPort(const FarPort&) = delete;
  FarPort& operator=(const FarPort&) = delete;

  bool Open() const { return port_ != INVALID_HANDLE_VALUE; }
  bool Send(const std::string& bytes) {
    DWORD written = 0;
    return ::WriteFile(port_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
  }
  std::string Receive(std::size_t count, Clock::duration limit = 5s) {
    std::string got;
    const auto end = Clock::now() + limit;
    while (got.size() < count && Clock::now() < end) {
      char buffer[4096];
      DWORD n = 0;
      const auto wanted = static_cast<DWORD>(std::min(sizeof buffer, count - got.size()));
      if (!::ReadFile(port_, buffer, wanted, &n, nullptr)) break;
      if (n == 0) ::Sleep(1);
      got.append(buffer, n);
    }
    return got;
  }

 private:
  HANDLE port_;
};

class SerialChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Env("TILMO_TEST_COM").empty()) GTEST_SKIP() << "no COM port pair given";
    far_ = std::make_unique<FarPort>(Env("TILMO_TEST_FAR_COM"));
    ASSERT_TRUE(far_->Open());
    io_ = TIOObject::OpenIOObject(Env("TILMO_TEST_COM"));
    ASSERT_NE(io_, nullptr);
    ASSERT_TRUE(io_->IsOpen());
  }

  std::unique_ptr<FarPort> far_;
  std::unique_ptr<TIOObject> io_;
};

TEST_F(SerialChannel, AComNameOpensASerialChannel) {
  EXPECT_NE(dynamic_cast<TRS232IO*>(io_.get()), nullptr);
  EXPECT_FALSE(io_->HangUpEndsSession());
  EXPECT_EQ(io_->EndCause().end, ChannelEnd::Open);
}

TEST_F(SerialChannel, ThePortsDevicePathOpensItToo) {
  io_.reset();
  const std::unique_ptr<TIOObject> io = TIOObject::OpenIOObject("\\\\.\\" + Env("TILMO_TEST_COM"));
  ASSERT_NE(io, nullptr);
  ASSERT_TRUE(far_->Send("N"));
  EXPECT_EQ(io->ReadByte(Timeout{10240}), 'N');
}

TEST_F(SerialChannel, AWholeWriteArrivesAsItIs) {
  std::string sent(16 * 1024, '\0');
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 + i / 256);
  std::string received;
  std::thread reader([&] { received = far_->Receive(sent.size(), 20s); });
  SendString(*io_, sent);
  reader.join();
  EXPECT_TRUE(io_->IsOpen());
  EXPECT_EQ(received.size(), sent.size());
  EXPECT_TRUE(received == sent) << "the bytes arrived changed";
}

TEST_F(SerialChannel, AReadReturnsAtItsCountOrAtItsTimeLimit) {
  ASSERT_TRUE(far_->Send("\n\r\xff"));
  std::uint8_t three[3] = {};
  auto start = Clock::now();
  EXPECT_EQ(io_->Read(three, Timeout{10240}), 3);
  EXPECT_LT(Clock::now() - start, 5s);
  EXPECT_EQ(std::string(three, three + 3), "\n\r\xff");

  ASSERT_TRUE(far_->Send("ab"));
  std::uint8_t four[4] = {};
  start = Clock::now();
  EXPECT_EQ(io_->Read(four, Timeout{100}), 2);
  EXPECT_LT(Clock::now() - start, 2s);
  EXPECT_EQ(std::string(four, four + 2), "ab");
}

TEST_F(SerialChannel, ALateByteEndsTheWaitAndSilenceGivesMinusOne) {
  std::thread late([this] {
    std::this_thread::sleep_for(50ms);
    far_->Send("Y");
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

TEST_F(SerialChannel, CloseDrainsThenReleasesAndClosedStaysClosed) {
  ASSERT_TRUE(far_->Send("late reply"));
  io_->Close();
  EXPECT_FALSE(io_->IsOpen());
  EXPECT_EQ(io_->Handle(), 0);
  EXPECT_EQ(io_->EndCause().end, ChannelEnd::ClosedByHost);
  // Released: the port opens again.
  EXPECT_NE(TIOObject::OpenIOObject(Env("TILMO_TEST_COM")), nullptr);

  const auto start = Clock::now();
  io_->Close();
  EXPECT_EQ(io_->ReadByte(Timeout{1024}), -1);
  SendString(*io_, "N#");
  EXPECT_LT(Clock::now() - start, 500ms);
}

}  // namespace
}  // namespace tilmo
