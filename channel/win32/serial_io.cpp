// SPDX-License-Identifier: GPL-2.0-or-later
#include <windows.h>

#include "channel/clock.h"
#include "channel/read_deadline.h"
#include "channel/serial_io.h"
#include "channel/win32/serial_line.h"
#include "channel/win32/serial_port_check.h"

namespace tilmo {

namespace {

HANDLE AsHandle(THandle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// A read returns at once with what is buffered, or waits up to 10 ms for a first byte (where
// the driver offers "return at the first byte"; elsewhere up to 10 ms for the count asked
// for). Writes have no time limit: without flow control the line always takes them.
void SetTimeouts(HANDLE port) {
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
  timeouts.ReadTotalTimeoutConstant = 10;
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant = 0;
  ::SetCommTimeouts(port, &timeouts);
}

}  // namespace

// The port's settings as they were before the open, put back when the channel lets the port
// go, so that a port named by mistake is left as the user had it; only DTR and RTS stay off.
class TRS232IO::SavedPort {
 public:
  explicit SavedPort(HANDLE port) : port_(port) {
    line_.DCBlength = sizeof line_;
    has_line_ = ::GetCommState(port, &line_) != 0;
    has_timeouts_ = ::GetCommTimeouts(port, &timeouts_) != 0;
  }
  ~SavedPort() {
    if (has_line_) {
      DCB released = ReleasedLine(line_);
      ::SetCommState(port_, &released);
    }
    if (has_timeouts_) ::SetCommTimeouts(port_, &timeouts_);
  }
  SavedPort(const SavedPort&) = delete;
  SavedPort& operator=(const SavedPort&) = delete;

  const DCB* Line() const { return has_line_ ? &line_ : nullptr; }

 private:
  HANDLE port_;
  DCB line_{};
  bool has_line_ = false;
  COMMTIMEOUTS timeouts_{};
  bool has_timeouts_ = false;
};

TRS232IO::TRS232IO() = default;

TRS232IO::~TRS232IO() {
  Close();
}

std::unique_ptr<TRS232IO> TRS232IO::Adopt(OsHandle port) {
  auto io = std::make_unique<TRS232IO>();
  if (port.Valid()) io->SetUp(std::move(port));
  return io;
}

bool TRS232IO::Open(const std::string& name) {
  using What = ConnectionObstacle::What;
  if (name.empty() || IsOpen()) return IsOpen();
  if (!IsSerialPortName(name)) {
    RecordObstacle({What::NotADevice, name});
    return false;
  }
  // Exclusive and synchronous: no other program may use the port while the channel holds it.
  HANDLE port = ::CreateFileA(SerialDevicePath(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (port == INVALID_HANDLE_VALUE) {
    RecordObstacle(RefusedPortOpen(name, ::GetLastError()));
    return false;
  }
  OsHandle held(reinterpret_cast<THandle>(port));
  // Checked before anything changes or is written: a file is let go as it was.
  if (!IsCommunicationsDevice(port)) {
    RecordObstacle({What::NotADevice, name});
    return false;
  }
  RecordObstacle({});
  SetUp(std::move(held));
  return IsOpen();
}

// The port counts as open even where it refuses a setting.
void TRS232IO::SetUp(OsHandle port) {
  HANDLE handle = AsHandle(port.Get());
  saved_ = std::make_unique<SavedPort>(handle);
  if (const DCB* line = saved_->Line()) {
    DCB opened = OpenedLine(*line);
    ::SetCommState(handle, &opened);
  }
  SetTimeouts(handle);
  TakeHandle(std::move(port));
}

void TRS232IO::OnRelease() {
  saved_.reset();
}

std::int32_t TRS232IO::Read(std::span<std::uint8_t> buffer, Timeout timeout) {
  if (!IsOpen() || buffer.empty()) return 0;
  const auto count = static_cast<std::int32_t>(buffer.size());
  std::int32_t got = 0;
  ReadDeadline deadline(timeout, PerfFrequency);
  for (;;) {
    // Never more than is missing; the driver's time-outs bound each call to about 10 ms.
    DWORD n = 0;
    if (!::ReadFile(AsHandle(Handle()), buffer.data() + got, static_cast<DWORD>(count - got), &n,
                    nullptr)) {
      // Unplugged or failed: the port went away, and what came earlier in this read with it.
      RecordEnd(ChannelEnd::ReadFailed, static_cast<int>(::GetLastError()));
      ReleaseHandle();
      return 0;
    }
    got += static_cast<std::int32_t>(n);
    if (got == count) return count;
    if (!deadline.Started()) {
      deadline.Start(PerfCounter());
    } else if (deadline.Passed(PerfCounter())) {
      return got;
    }
  }
}

}  // namespace tilmo
