// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "channel/io_object.h"
#include "protocol/tab.h"

namespace tilmo {

enum class FlashReadFault {
  None,
  ChannelEnded,  // the channel ended (hang-up, the port went away, a stop)
  NotStarted,    // the program that reads for the host did not start
  Damaged,       // a page kept coming back damaged, or not at all, however often asked for
};

// A read of the flash: its pages, or where and why it stopped.
struct FlashReadResult {
  FlashReadFault fault = FlashReadFault::None;
  TAB bytes;               // the pages read, each one's CRC checked, in order
  int pages_read = 0;      // whole pages in `bytes`
  int failed_page = -1;    // the page under way when the read failed
  int extra_readings = 0;  // pages asked for again after a frame that failed or never came
  ChannelEndCause channel_end;
};

}  // namespace tilmo
