// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

#include "channel/channel_kind.h"
#include "channel/posix/emulator_dir.h"

namespace tilmo {

// Emulator pipes: the sockets of the per-user emulator directory whose names pass the
// emulator-pipe rule, in the directory's own order. A directory that is missing or not trusted
// lists nothing, and a symbolic link is not a socket of the directory.
class PipeKind final : public ChannelKind {
 public:
  explicit PipeKind(std::string emulator_dir = EmulatorDirPath());

  ConnectionKind Kind() const override { return ConnectionKind::Pipe; }
  std::vector<ConnectionEntry> List() const override;
  // A failed open says what the connect met, with the device a bare name may have meant.
  OpenResult Open(const std::string& name) const override;
  // The pipe missing from the directory, the directory ignored as not private, an entry that
  // is no socket, or a socket nobody answers on; with the serial device a bare name such as
  // ttyUSB0 may have meant.
  ConnectionObstacle Obstacle(const std::string& name) const override;

 private:
  std::string dir_;
};

}  // namespace tilmo
