// SPDX-License-Identifier: GPL-2.0-or-later
#include "channel/channel_kind.h"
#include "channel/linux/serial_kind.h"
#include "channel/posix/pipe_kind.h"

namespace tilmo {

// Each call builds new kinds, serial first and pipes second; the serial one keeps its default
// directories.
ChannelKinds SystemChannelKinds() {
  ChannelKinds kinds;
  kinds.push_back(std::make_unique<SerialKind>());
  kinds.push_back(std::make_unique<PipeKind>());
  return kinds;
}

}  // namespace tilmo
