// SPDX-License-Identifier: GPL-2.0-or-later
#include <unistd.h>

#include "channel/os_handle.h"
#include "channel/posix/poll_wait.h"

namespace tilmo {

// A device's write: a serial port or a terminal. Sockets, whose write would raise SIGPIPE on a
// peer gone away, write through the pipe kind's own send() instead.
std::int64_t OsWrite(THandle handle, std::span<const std::uint8_t> bytes) {
  return WriteUnlessStalled(
      static_cast<int>(handle), bytes,
      [](int fd, const std::uint8_t* data, std::size_t count) { return ::write(fd, data, count); });
}

void OsCloseHandle(THandle handle) {
  ::close(static_cast<int>(handle));
}

}  // namespace tilmo
