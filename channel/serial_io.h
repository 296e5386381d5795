// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>

#include "channel/io_object.h"

namespace tilmo {

// A serial port at 115200 baud, 8N1, no flow control, DTR and RTS off, opened exclusively.
// What the open changed on the port (line settings, exclusive use, the driver's low-latency
// mode) is put back when the channel lets the port go, so that a terminal named by mistake is
// left as the user had it.
class TRS232IO final : public TIOObject {
 public:
  TRS232IO();
  ~TRS232IO() override;

  // A channel on a port that is open already (a test's pseudo-terminal), set up as Open sets
  // up the port it opens, and owning the handle from now on.
  static std::unique_ptr<TRS232IO> Adopt(OsHandle port);

  bool Open(const std::string& name) override;
  std::int32_t Read(std::span<std::uint8_t> buffer, Timeout timeout) override;
  // A calculator's reset never closes the port: a hang-up means the port went away.
  bool HangUpEndsSession() const override { return false; }

 protected:
  void OnRelease() override;

 private:
  void SetUp(OsHandle port);

  class SavedPort;
  std::unique_ptr<SavedPort> saved_;  // the port as it was before the open; put back when it goes
};

// The device a serial connection name opens: a full path stays as it is, a bare name such as
// ttyUSB0 or COM3 is looked for in /dev.
std::string SerialDevicePath(const std::string& name);

}  // namespace tilmo
