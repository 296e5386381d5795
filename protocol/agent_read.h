// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "channel/io_object.h"
#include "protocol/download_outcome.h"
#include "protocol/monitor.h"
#include "protocol/progress.h"
#include "protocol/tab.h"

namespace tilmo {

// What a read through the agent brought back.
struct AgentReadReport {
  TransferFault fault = TransferFault::None;
  TAB bytes;            // every page asked for, each one's frame CRC-checked, when fault is None
  int asked_again = 0;  // pages asked for again after a frame that failed or never came
};

// Reads `count` pages from `first` through the agent started on `io`, then ends the session: the
// calculator starts as it would have before (the agent writes nothing and leaves bit 1 alone).
AgentReadReport RunAgentRead(TIOObject& io, int first, int count, DownloadProgress& progress,
                             const MonitorClock& clock = {});

// How the flash compares with an image, page by page.
struct AgentCompareReport {
  TransferFault fault = TransferFault::None;
  int pages = 0;               // pages of the image, filled up with 0x00 to whole pages
  std::vector<int> differing;  // pages whose CRC-32 in the flash is not the image's
};

// Compares the image (filled up to whole pages) with the flash by the agent's CRC-32 of each
// page, without reading the pages, then ends the session as a read does.
AgentCompareReport RunAgentCompare(TIOObject& io, std::span<const std::uint8_t> image,
                                   DownloadProgress& progress, const MonitorClock& clock = {});

}  // namespace tilmo
