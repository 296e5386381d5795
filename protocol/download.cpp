// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/download.h"

#include "device/page_loader.h"
#include "protocol/pages.h"
#include "protocol/xmodem.h"

namespace tilmo {

namespace {

void Stage(DownloadProgress& progress, DownloadStage stage) {
  progress.OnProgress({ProgressEvent::Kind::Stage, stage, 0, 0, false});
}

DownloadResult Ended(const TIOObject& io, DownloadOutcome outcome,
                     TransferFault fault = TransferFault::None) {
  DownloadResult result;
  result.outcome = outcome;
  result.fault = fault;
  result.channel_end = io.EndCause();
  return result;
}

}  // namespace

DownloadResult RunDownload(TIOObject& io, const ImageSource& image, DownloadProgress& progress,
                           const MonitorClock& clock, const BeforeWriting& before_writing) {
  Stage(progress, DownloadStage::Connecting);
  if (!ConnectMonitor(io, clock)) return Ended(io, DownloadOutcome::NoMonitor);
  if (before_writing && !before_writing(io)) return Ended(io, DownloadOutcome::Declined);
  Stage(progress, DownloadStage::Preparing);
  if (!PrepareDevice(io)) return Ended(io, DownloadOutcome::PrepareFailed);

  Stage(progress, DownloadStage::Uploading);
  const TransferFault upload = XModemSend(io, PageLoaderImage, kPageLoaderAddress);
  if (upload != TransferFault::None) return Ended(io, DownloadOutcome::UploadFailed, upload);
  Stage(progress, DownloadStage::Starting);
  SendString(io, GoCommand(kPageLoaderAddress));

  // Read while the loader starts: its "C" waits in the channel meanwhile.
  const ImageRead read = image();
  if (!read.error.empty()) {
    DownloadResult result = Ended(io, DownloadOutcome::ImageUnreadable);
    result.image_error = read.error;
    return result;
  }
  const TAB& bytes = read.bytes;
  // The file may have changed since it was checked; the loader takes 1 to 512 pages.
  if (bytes.empty()) return Ended(io, DownloadOutcome::EmptyFile);
  if (bytes.size() > kLoaderCapacity) return Ended(io, DownloadOutcome::FileTooLarge);

  Stage(progress, DownloadStage::Streaming);
  const PageStreamReport stream = SendPages(io, bytes, progress, clock);
  DownloadResult result = Ended(io,
                                stream.fault == TransferFault::None ? DownloadOutcome::Success
                                                                    : DownloadOutcome::StreamFailed,
                                stream.fault);
  result.pages_total = stream.pages;
  result.pages_confirmed = stream.confirmed;
  result.last_page_confirmed = stream.last_page_confirmed;
  result.failed_page = stream.failed_page;
  result.stray_bytes = stream.stray_bytes;
  result.restarted = result.outcome == DownloadOutcome::Success && stream.pages == kLoaderPages;
  return result;
}

}  // namespace tilmo
