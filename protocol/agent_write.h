// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "channel/io_object.h"
#include "protocol/agent_link.h"
#include "protocol/download_outcome.h"
#include "protocol/monitor.h"
#include "protocol/progress.h"

namespace tilmo {

// Handed the whole flash as read before the first write (a failed read too): false ends the
// session there, nothing written and the bit as it was.
using AgentBeforeWriting = std::function<bool(const AgentRead& flash)>;

struct AgentWriteOptions {
  bool all_pages = false;  // write every page, not only those whose sums differ
  // A copy of the flash first (empty: none); the pages that differ then come from it.
  AgentBeforeWriting before_writing = {};
};

// What a write through the agent proved and did.
struct AgentWriteReport {
  TransferFault fault = TransferFault::None;
  int pages = 0;                 // pages of the padded image, once the agent's "A1" came
  int written = 0;               // pages the agent confirmed programming
  int already_equal = 0;         // pages whose sums were the image's already: not written
  int failed_page = -1;          // the page under way when the write failed
  std::uint32_t image_crc = 0;   // the CRC-32 of the image padded to whole pages
  std::uint32_t device_crc = 0;  // the agent's CRC-32 of those pages as read back, when received
  bool crc_received = false;
  bool verified = false;  // the two CRC-32s agree: the flash holds the image
  bool started = false;   // the go-ahead's 'D' came: bit 1 is set, the image starts at reset
  bool declined = false;  // before_writing said no: nothing was written
  // A 'B' went out: bit 1 may be clear, and the calculator then starts in its boot monitor
  // until a write is verified and started.
  bool began = false;
};

// Writes the image (filled up with 0x00 to whole pages) through the agent, started on `io`: the
// page sums first, then only the pages that differ (every page with all_pages), then the agent's
// CRC-32 of the flash, compared, and the go-ahead over a whole flash. A success is a fault of
// None: a whole image started, a short one verified and left with the bit as the write left it.
// Every failure that reached the agent ends with 'E', the bit clear once a page was written.
AgentWriteReport RunAgentWrite(TIOObject& io, std::span<const std::uint8_t> image,
                               DownloadProgress& progress, AgentWriteOptions options = {},
                               const MonitorClock& clock = {});

}  // namespace tilmo
