// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "channel/io_object.h"
#include "protocol/agent_link.h"
#include "protocol/download_outcome.h"
#include "protocol/flash_read.h"
#include "protocol/monitor.h"
#include "protocol/progress.h"
#include "protocol/tab.h"

namespace tilmo {

// What a whole read session through the agent brought back: the link's read of the pages.
using AgentReadReport = AgentRead;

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

// Prepares the chip over a channel whose boot monitor answers, then uploads the agent and starts
// it: None once the go command went out (the agent's "A1" is the next step's to wait for).
TransferFault StartAgent(TIOObject& io, DownloadProgress& progress);

// A read through the agent as a read of the flash: its pages, or where and why it stopped.
FlashReadResult AsFlashRead(const AgentRead& read, const TIOObject& io, int first);

// From a boot monitor that answers to the end of the session: the agent started, `count` pages
// from `first` read, and the calculator left to start as it would have before. The sink hears of
// each page taken.
FlashReadResult ReadFlashThroughAgent(TIOObject& io, int first, int count,
                                      DownloadProgress& progress, const MonitorClock& clock = {});

// From a boot monitor that answers to the end of the session: the agent started and the image
// compared with the flash by page sums, the calculator left to start as it would have before.
AgentCompareReport CompareThroughAgent(TIOObject& io, std::span<const std::uint8_t> image,
                                       DownloadProgress& progress, const MonitorClock& clock = {});

}  // namespace tilmo
