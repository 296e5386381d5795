// SPDX-License-Identifier: GPL-2.0-or-later
#include "channel/posix/serial_driver.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

namespace tilmo {

// USB adapters hold received bytes for up to 16 ms by default; a stop-and-wait transfer pays
// that on every page. Drivers without the setting (a pseudo-terminal) simply refuse it.
bool AskLowLatency(int fd) {
  serial_struct serial{};
  if (::ioctl(fd, TIOCGSERIAL, &serial) != 0) return false;
  if ((serial.flags & ASYNC_LOW_LATENCY) != 0) return false;
  serial.flags |= ASYNC_LOW_LATENCY;
  return ::ioctl(fd, TIOCSSERIAL, &serial) == 0;
}

void DropLowLatency(int fd) {
  serial_struct serial{};
  if (::ioctl(fd, TIOCGSERIAL, &serial) != 0) return;
  serial.flags &= ~ASYNC_LOW_LATENCY;
  ::ioctl(fd, TIOCSSERIAL, &serial);
}

bool IsExclusive(int fd) {
  int exclusive = 0;
  return ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
}

}  // namespace tilmo
