// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "channel/io_object.h"
#include "protocol/flash_geometry.h"
#include "protocol/monitor.h"
#include "protocol/tab.h"

namespace tilmo {

// The monitor's replies carry no checksum, so every page is read until two readings agree, at
// most this many times.
inline constexpr int kMaxPageReadings = 4;
// A reply that came back short or with bytes to spare makes the host wait for quiet, wake the
// monitor again and read the page afresh; a whole read allows this many such recoveries, and
// one page this many (a monitor that no longer answers reads fails soon).
inline constexpr int kMaxReadRecoveries = 16;
inline constexpr int kMaxPageRecoveries = 3;

enum class FlashReadFault {
  None,
  Disagree,      // a page whose readings never agreed
  Recoveries,    // replies kept coming back short or with extra bytes
  NoMonitor,     // the monitor did not answer again after a short reply
  ChannelEnded,  // the channel ended (hang-up, the port went away, a stop)
  NotStarted,    // the program that reads for the host did not start
  Damaged,       // a page kept coming back damaged, or not at all, however often asked for
};

struct FlashReadResult {
  FlashReadFault fault = FlashReadFault::None;
  TAB bytes;               // the pages read and agreed on, in order
  int pages_read = 0;      // whole pages in `bytes`
  int failed_page = -1;    // the page under way when the read failed
  int recoveries = 0;      // short or overlong replies recovered from
  int extra_readings = 0;  // readings beyond the two that every page takes
  ChannelEndCause channel_end;
};

// Called after each page is agreed on: pages done so far, pages asked for.
using FlashReadProgress = std::function<void(int done, int total)>;

// Reads `pages` pages from `first_page` on with the monitor's read command, one word a command,
// over a channel whose monitor already answers (ConnectMonitor). Writes nothing to the chip.
FlashReadResult ReadFlash(TIOObject& io, int first_page, int pages,
                          const FlashReadProgress& progress, const MonitorClock& clock = {});

}  // namespace tilmo
