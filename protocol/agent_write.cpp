// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/agent_write.h"

#include <vector>

#include "protocol/agent_link.h"
#include "protocol/crc32.h"
#include "protocol/flash_geometry.h"
#include "protocol/padded_image.h"
#include "protocol/tab.h"

namespace tilmo {

// Brings the flash to the image through a running agent: size check, agent start, choice of pages,
// writing, then a CRC check over the image's pages. Unless all_pages is set, a page is written
// only when its CRC-32 differs from the flash's, taken from a full read if before_writing is set
// and from the agent's sums otherwise. The report fills step by step, so an early return shows how
// far the session got.
AgentWriteReport RunAgentWrite(TIOObject& io, std::span<const std::uint8_t> image,
                               DownloadProgress& progress, AgentWriteOptions options,
                               const MonitorClock& clock) {
  AgentWriteReport report;
  if (!FitsFlash(image.size())) {
    report.fault = TransferFault::TooLarge;
    return report;
  }
  AgentLink link(io, progress, clock);
  report.fault = link.AwaitStart();
  if (report.fault != TransferFault::None) {
    // No copy without an agent: the caller hears of it as of a read that failed.
    if (options.before_writing) {
      AgentRead failed;
      failed.fault = report.fault;
      options.before_writing(failed);
      report.declined = true;
    }
    return report;
  }
  const TAB padded = PadToPages(image);
  report.pages = static_cast<int>(padded.size() / kPageSize);
  report.image_crc = Crc32(padded);
  ReportStreamStarted(progress, report.pages);
  // An empty image has no page to write: the callers turn it away before the agent runs.
  if (report.pages == 0) return report;

  std::vector<std::uint32_t> held;  // the CRC-32 of each page as the flash holds it
  if (options.before_writing) {
    const AgentRead flash = link.ReadPages(0, kFlashPages);
    // The callback runs first, even on a failed read, but its true cannot override the fault:
    // without a whole copy nothing is written.
    if (!options.before_writing(flash) || flash.fault != TransferFault::None) {
      report.fault = flash.fault;
      report.declined = true;
      if (io.IsOpen()) link.End();
      return report;
    }
    for (int page = 0; page < report.pages; ++page)
      held.push_back(Crc32(PageOf(flash.bytes, page)));
  } else if (!options.all_pages) {
    AgentSums sums = link.PageSums(0, report.pages);
    if (sums.fault != TransferFault::None) {
      report.fault = sums.fault;
      if (io.IsOpen()) link.End();
      return report;
    }
    held = std::move(sums.sums);
  }
  std::vector<AgentPage> to_write;
  for (int page = 0; page < report.pages; ++page) {
    // The all_pages test must come first: with no copy taken, held is then empty and must not be
    // indexed.
    if (!options.all_pages && held[static_cast<std::size_t>(page)] == Crc32(PageOf(padded, page))) {
      ++report.already_equal;
    } else {
      to_write.push_back({page, PageOf(padded, page)});
    }
  }

  // Set before the pages go out, so a write that fails midway still reports that it began.
  report.began = !to_write.empty();
  const AgentWrite write = link.WritePages(to_write);
  report.written = write.taken;
  if (write.fault != TransferFault::None) {
    report.fault = write.fault;
    // failed_seq indexes to_write, not the flash: with pages 3 and 7 to write, a failed_seq of 1
    // reports page 7.
    if (write.failed_seq >= 0 && write.failed_seq < static_cast<int>(to_write.size())) {
      report.failed_page = to_write[static_cast<std::size_t>(write.failed_seq)].page;
    }
    if (io.IsOpen()) link.End();
    return report;
  }

  const AgentCheck check = link.CheckAndGo(report.pages, report.image_crc);
  report.fault = check.fault;
  report.crc_received = check.crc_received;
  report.device_crc = check.device_crc;
  report.verified = check.matched;
  report.started = check.done;
  return report;
}

}  // namespace tilmo
