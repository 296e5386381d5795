// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/download.h"

#include <optional>
#include <span>

#include "device/agent.h"
#include "device/page_loader.h"
#include "protocol/agent_read.h"
#include "protocol/agent_write.h"
#include "protocol/classic_pages.h"
#include "protocol/loader_upload.h"

namespace tilmo {

namespace {

DownloadResult Ended(const TIOObject& io, DownloadOutcome outcome,
                     TransferFault fault = TransferFault::None) {
  DownloadResult result;
  result.outcome = outcome;
  result.fault = fault;
  result.channel_end = io.EndCause();
  return result;
}

// What every stream reports, under the outcome its loader's end gives.
DownloadResult Streamed(const TIOObject& io, const StreamReport& stream, bool succeeded) {
  DownloadResult result =
      Ended(io, succeeded ? DownloadOutcome::Success : DownloadOutcome::StreamFailed, stream.fault);
  result.pages_total = stream.pages;
  result.pages_confirmed = stream.confirmed;
  result.failed_page = stream.failed_page;
  result.stray_bytes = stream.stray_bytes;
  result.restarted = succeeded && stream.pages == kFlashPages;
  return result;
}

DownloadResult Streamed(const TIOObject& io, const ClassicStreamReport& report) {
  DownloadResult result = Streamed(io, report.stream, report.stream.fault == TransferFault::None);
  result.last_page_confirmed = report.last_page_confirmed;
  result.may_have_restarted = report.may_have_restarted;
  return result;
}

// The agent's write: a success only once its CRC-32 of the flash matched the image's.
DownloadResult Streamed(const TIOObject& io, const AgentWriteReport& report) {
  StreamReport stream;
  stream.fault = report.fault;
  stream.pages = report.pages;
  stream.confirmed = report.written;
  stream.failed_page = report.failed_page;
  const bool succeeded = report.fault == TransferFault::None && report.verified;
  DownloadResult result = Streamed(io, stream, succeeded);
  if (report.declined) result.outcome = DownloadOutcome::Declined;
  result.restarted = report.started;
  result.verified = report.verified;
  result.image_crc = report.image_crc;
  result.device_crc = report.device_crc;
  result.crc_received = report.crc_received;
  result.pages_equal = report.already_equal;
  result.write_began = report.began;
  return result;
}

std::span<const std::uint8_t> LoaderImage(PageLoaderKind loader) {
  switch (loader) {
    case PageLoaderKind::Classic:
      return PageLoaderImage;
    case PageLoaderKind::Agent:
      return AgentImage;
  }
  return PageLoaderImage;
}

// Page events to the backup's sink until the copy is handed over, then to the download's.
class BackupThenWrite final : public DownloadProgress {
 public:
  BackupThenWrite(DownloadProgress* backup, DownloadProgress& write)
      : backup_(backup), write_(write) {}
  void OnProgress(const ProgressEvent& event) override {
    if (event.kind == ProgressEvent::Kind::Stage || !reading_) {
      write_.OnProgress(event);
    } else if (backup_) {
      backup_->OnProgress(event);
    }
  }
  void ReadDone() { reading_ = false; }

 private:
  DownloadProgress* backup_;
  DownloadProgress& write_;
  bool reading_ = true;
};

// The copy could not be taken because the agent never ran: the caller hears of it as of a read
// that failed, and nothing is written.
DownloadResult NoCopy(const TIOObject& io, const BeforeWriting& before_writing,
                      TransferFault fault) {
  AgentRead failed;
  failed.fault = TransferFault::NoStart;
  before_writing.keep(AsFlashRead(failed, io, 0));
  return Ended(io, DownloadOutcome::Declined, fault);
}

// For the classic loader: the copy through the agent, which then clears bit 1 (the loader's
// first step too) so that its reset comes back in the boot monitor. Nothing when the download
// goes on from a boot monitor that answers; otherwise how it ended.
std::optional<DownloadResult> BackUpFirst(TIOObject& io, const BeforeWriting& before_writing,
                                          DownloadProgress& progress, const MonitorClock& clock) {
  const TransferFault start = StartAgent(io, progress);
  if (start != TransferFault::None) {
    return Ended(io,
                 start == TransferFault::NoStart && io.IsOpen() ? DownloadOutcome::PrepareFailed
                                                                : DownloadOutcome::UploadFailed,
                 start);
  }
  BackupThenWrite routed(before_writing.progress, progress);
  AgentLink link(io, routed, clock);
  AgentRead flash;
  flash.fault = link.AwaitStart();
  if (flash.fault == TransferFault::None) {
    ReportStreamStarted(routed, kFlashPages);
    flash = link.ReadPages(0, kFlashPages);
  }
  const bool keep = before_writing.keep(AsFlashRead(flash, io, 0));
  if (!keep || flash.fault != TransferFault::None || link.ClearBootBit() != TransferFault::None) {
    if (io.IsOpen()) link.End();
    return Ended(io, DownloadOutcome::Declined, flash.fault);
  }
  if (!link.End()) return Ended(io, DownloadOutcome::NoMonitor, TransferFault::NoAck);
  ReportStage(progress, DownloadStage::Connecting);
  if (!ConnectMonitor(io, clock)) return Ended(io, DownloadOutcome::NoMonitor);
  return std::nullopt;
}

// Every page written, and then the exchange after the last one went wrong over a line that is
// still there: the loader was told no, and the calculator is back in its boot monitor.
bool EndedUnverified(const TIOObject& io, const DownloadResult& result) {
  // The agent's go-ahead over a flash that matched, its answer lost: the calculator most likely
  // set the bit and restarted into the image, and no monitor waits for a second pass.
  if (result.fault == TransferFault::NoDone && result.verified) return false;
  const bool after_pages = result.fault == TransferFault::CrcMismatch ||
                           result.fault == TransferFault::NoCrc ||
                           result.fault == TransferFault::NoDone;
  return after_pages && io.IsOpen();
}

// From the preparation to the end of the stream. The image is read on the first pass only: a
// second pass writes the bytes the first one read.
DownloadResult WriteImage(TIOObject& io, const ImageSource& image, std::optional<TAB>& bytes,
                          DownloadProgress& progress, const MonitorClock& clock,
                          const DownloadChoice& choice, const BeforeWriting& before_writing) {
  ReportStage(progress, DownloadStage::Preparing);
  if (!PrepareDevice(io)) {
    return before_writing ? NoCopy(io, before_writing, TransferFault::NoStart)
                          : Ended(io, DownloadOutcome::PrepareFailed);
  }
  const TransferFault upload = UploadAndStart(io, LoaderImage(choice.loader), progress);
  if (upload != TransferFault::None) {
    return before_writing ? NoCopy(io, before_writing, upload)
                          : Ended(io, DownloadOutcome::UploadFailed, upload);
  }

  // Read while the loader starts: its first byte waits in the channel meanwhile.
  if (!bytes) {
    ImageRead read = image();
    if (!read.error.empty()) {
      DownloadResult result = Ended(io, DownloadOutcome::ImageUnreadable);
      result.image_error = read.error;
      return result;
    }
    bytes = std::move(read.bytes);
  }
  // The file may have changed since it was checked; the loader takes 1 to 512 pages.
  if (bytes->empty()) return Ended(io, DownloadOutcome::EmptyFile);
  if (!FitsFlash(bytes->size())) return Ended(io, DownloadOutcome::FileTooLarge);

  ReportStage(progress, DownloadStage::Streaming);
  if (choice.loader == PageLoaderKind::Agent) {
    AgentWriteOptions options;
    options.all_pages = choice.all_pages;
    BackupThenWrite routed(before_writing.progress, progress);
    if (before_writing) {
      options.before_writing = [&](const AgentRead& flash) {
        routed.ReadDone();
        return before_writing.keep(AsFlashRead(flash, io, 0));
      };
    } else {
      routed.ReadDone();
    }
    return Streamed(io, RunAgentWrite(io, *bytes, routed, options, clock));
  }
  return Streamed(io, SendClassicPages(io, *bytes, progress, clock));
}

}  // namespace

DownloadResult RunDownload(TIOObject& io, const ImageSource& image, DownloadProgress& progress,
                           const MonitorClock& clock, const BeforeWriting& before_writing,
                           DownloadChoice choice) {
  ReportStage(progress, DownloadStage::Connecting);
  if (!ConnectMonitor(io, clock)) return Ended(io, DownloadOutcome::NoMonitor);
  const bool agent = choice.loader == PageLoaderKind::Agent;
  if (before_writing && !agent) {
    if (std::optional<DownloadResult> ended = BackUpFirst(io, before_writing, progress, clock)) {
      return *ended;
    }
  }
  std::optional<TAB> bytes;
  const DownloadResult first = WriteImage(io, image, bytes, progress, clock, choice,
                                          agent ? before_writing : BeforeWriting{});
  if (!EndedUnverified(io, first)) return first;

  // The loader was told no and reset the chip into its boot monitor, boot bit clear: the flash
  // may hold a page the line garbled in a way no frame check saw, or the line garbled the
  // exchange after the last page. One more whole pass.
  io.Annotate("the calculator's flash was not verified: downloading it once more");
  ReportStage(progress, DownloadStage::Connecting);
  DownloadResult second = ConnectMonitor(io, clock)
                              ? WriteImage(io, image, bytes, progress, clock, choice, {})
                              : Ended(io, DownloadOutcome::NoMonitor);
  second.attempts = 2;
  if (second.fault == TransferFault::CrcMismatch) second.outcome = DownloadOutcome::Unverified;
  return second;
}

}  // namespace tilmo
