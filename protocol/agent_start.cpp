// SPDX-License-Identifier: GPL-2.0-or-later
// The agent's sessions from a boot monitor that answers: the start, and the read and comparison
// that go with it.
#include "device/agent.h"
#include "protocol/agent_read.h"
#include "protocol/flash_geometry.h"
#include "protocol/loader_upload.h"

namespace tilmo {

// Takes a channel from an answering boot monitor, through preparing the chip and uploading the
// agent, to a finished read or comparison. Both session functions call StartAgent first and go on
// to their Run function only if it gave no fault. The read then passes either outcome through
// AsFlashRead.
TransferFault StartAgent(TIOObject& io, DownloadProgress& progress) {
  ReportStage(progress, DownloadStage::Preparing);
  if (!PrepareDevice(io)) return TransferFault::NoStart;
  return UploadAndStart(io, AgentImage, progress);
}

FlashReadResult AsFlashRead(const AgentRead& read, const TIOObject& io, int first) {
  FlashReadResult result;
  result.channel_end = io.EndCause();
  if (read.fault == TransferFault::None) {
    result.bytes = read.bytes;
    result.pages_read = static_cast<int>(read.bytes.size() / kPageSize);
    result.extra_readings = read.asked_again;
    return result;
  }
  // A negative failed_page names no page, so the first page wanted stands in: first 16 with
  // failed_page -1 reports 16.
  result.failed_page = read.failed_page >= 0 ? read.failed_page : first;
  // A closed channel is tested first and outranks the fault the read reported. On an open one,
  // NoAck and TooManyRetries become Damaged and other faults NotStarted.
  if (!io.IsOpen()) {
    result.fault = FlashReadFault::ChannelEnded;
  } else if (read.fault != TransferFault::NoAck && read.fault != TransferFault::TooManyRetries) {
    result.fault = FlashReadFault::NotStarted;
  } else {
    result.fault = FlashReadFault::Damaged;
  }
  return result;
}

FlashReadResult ReadFlashThroughAgent(TIOObject& io, int first, int count,
                                      DownloadProgress& progress, const MonitorClock& clock) {
  AgentRead read;
  read.fault = StartAgent(io, progress);
  if (read.fault == TransferFault::None) read = RunAgentRead(io, first, count, progress, clock);
  return AsFlashRead(read, io, first);
}

AgentCompareReport CompareThroughAgent(TIOObject& io, std::span<const std::uint8_t> image,
                                       DownloadProgress& progress, const MonitorClock& clock) {
  AgentCompareReport report;
  report.fault = StartAgent(io, progress);
  if (report.fault != TransferFault::None) return report;
  return RunAgentCompare(io, image, progress, clock);
}

}  // namespace tilmo
