// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "channel/channel_kind.h"

namespace tilmo {

// Every named pipe of the local machine, in the order the system lists them.
using PipeLister = std::function<std::vector<std::string>()>;

// The names found by listing "\\.\pipe\*.*" (every attribute); none where the listing fails.
std::vector<std::string> ListLocalPipes();

// Emulator pipes: the local named pipes whose names pass the emulator-pipe rule, in the
// system's order, opened as "\\.\pipe\" followed by the name.
class PipeKind final : public ChannelKind {
 public:
  explicit PipeKind(PipeLister lister = ListLocalPipes);

  ConnectionKind Kind() const override { return ConnectionKind::Pipe; }
  std::vector<ConnectionEntry> List() const override;
  // A failed open carries the system's refusal, as an obstacle of no kind of its own.
  OpenResult Open(const std::string& name) const override;

 private:
  PipeLister lister_;
};

}  // namespace tilmo
