// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/reply_wait.h"

#include "protocol/deadline.h"

namespace tilmo {

// Skips unwanted bytes until a wanted one arrives, giving each later read only the time left so
// noise cannot stretch the wait; a timeout or the stray cap leaves byte at -1.
Awaited AwaitOneOf(TIOObject& io, Timeout timeout, const MonitorClock& clock,
                   std::string_view wanted) {
  const Deadline deadline(clock, timeout);
  Awaited got;
  for (Timeout wait = timeout; got.stray_bytes < kMaxStrayBytes; wait = deadline.Left()) {
    const std::int32_t byte = wait.count() > 0 ? io.ReadByte(wait) : -1;
    if (byte < 0) return got;
    if (wanted.find(static_cast<char>(byte)) != std::string_view::npos) {
      got.byte = byte;
      return got;
    }
    ++got.stray_bytes;
  }
  return got;
}

}  // namespace tilmo
