// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

namespace tilmo {

// What a serial driver offers beyond termios, where the system has it; each system's folder
// gives these (channel/linux: the driver's low-latency flag and the terminal's exclusive mode).

// Asks the driver to hand received bytes on at once instead of holding them for a while. True
// when this switched it on (a driver without the setting, or one that had it on, says false).
bool AskLowLatency(int fd);
// Switches the driver's low-latency mode off again.
void DropLowLatency(int fd);
// True when the terminal is in exclusive use already (TIOCEXCL), so that a close leaves it so.
bool IsExclusive(int fd);

}  // namespace tilmo
