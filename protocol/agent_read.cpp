// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/agent_read.h"

#include "protocol/agent_link.h"
#include "protocol/crc32.h"
#include "protocol/flash_geometry.h"
#include "protocol/padded_image.h"

namespace tilmo {

// Runs a page read or a page-sum comparison with an agent already started on the channel. Both
// wait for the agent's start and return at once if that fails, without sending an end; past that
// point they end the session whenever the channel is still open. The comparison fetches only sums
// and sets them against CRC-32s computed here from the padded image.
AgentReadReport RunAgentRead(TIOObject& io, int first, int count, DownloadProgress& progress,
                             const MonitorClock& clock) {
  AgentLink link(io, progress, clock);
  AgentRead read;
  read.fault = link.AwaitStart();
  if (read.fault != TransferFault::None) return read;
  ReportStreamStarted(progress, count);
  read = link.ReadPages(first, count);
  // A failed read hands back no partial bytes, while its fault and failed page stay in the report.
  if (read.fault != TransferFault::None) read.bytes.clear();
  if (io.IsOpen()) link.End();
  return read;
}

AgentCompareReport RunAgentCompare(TIOObject& io, std::span<const std::uint8_t> image,
                                   DownloadProgress& progress, const MonitorClock& clock) {
  AgentCompareReport report;
  if (!FitsFlash(image.size())) {
    report.fault = TransferFault::TooLarge;
    return report;
  }
  AgentLink link(io, progress, clock);
  report.fault = link.AwaitStart();
  if (report.fault != TransferFault::None) return report;
  const TAB padded = PadToPages(image);
  report.pages = static_cast<int>(padded.size() / kPageSize);
  // An empty image has no page to compare; the agent is only told to end.
  const AgentSums sums = report.pages > 0 ? link.PageSums(0, report.pages) : AgentSums{};
  report.fault = sums.fault;
  // A failed request leaves the differing list empty, so an empty list means equal only with a
  // fault of None.
  if (sums.fault == TransferFault::None) {
    for (int page = 0; page < report.pages; ++page) {
      if (sums.sums[static_cast<std::size_t>(page)] != Crc32(PageOf(padded, page))) {
        report.differing.push_back(page);
      }
    }
  }
  if (io.IsOpen()) link.End();
  return report;
}

}  // namespace tilmo
