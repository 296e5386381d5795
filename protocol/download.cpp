// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/download.h"

#include <optional>
#include <span>

#include "device/page_loader.h"
#include "device/verifying_loader.h"
#include "protocol/classic_pages.h"
#include "protocol/loader_upload.h"
#include "protocol/verified_pages.h"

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
  return result;
}

// Only the loader's "D" after the go-ahead is a success.
DownloadResult Streamed(const TIOObject& io, const VerifiedStreamReport& report) {
  DownloadResult result = Streamed(io, report.stream, report.verified);
  result.verified = report.verified;
  result.image_crc = report.image_crc;
  result.device_crc = report.device_crc;
  result.crc_received = report.crc_received;
  return result;
}

std::span<const std::uint8_t> LoaderImage(PageLoaderKind loader) {
  switch (loader) {
    case PageLoaderKind::Classic:
      return PageLoaderImage;
    case PageLoaderKind::Verifying:
      return VerifyingLoaderImage;
  }
  return PageLoaderImage;
}

// Every page written, and then the exchange after the last one went wrong over a line that is
// still there: the loader was told no, and the calculator is back in its boot monitor.
bool EndedUnverified(const TIOObject& io, const DownloadResult& result) {
  const bool after_pages = result.fault == TransferFault::CrcMismatch ||
                           result.fault == TransferFault::NoCrc ||
                           result.fault == TransferFault::NoDone;
  return after_pages && io.IsOpen();
}

// From the preparation to the end of the stream. The image is read on the first pass only: a
// second pass writes the bytes the first one read.
DownloadResult WriteImage(TIOObject& io, const ImageSource& image, std::optional<TAB>& bytes,
                          DownloadProgress& progress, const MonitorClock& clock,
                          PageLoaderKind loader) {
  ReportStage(progress, DownloadStage::Preparing);
  if (!PrepareDevice(io)) return Ended(io, DownloadOutcome::PrepareFailed);

  const TransferFault upload = UploadAndStart(io, LoaderImage(loader), progress);
  if (upload != TransferFault::None) return Ended(io, DownloadOutcome::UploadFailed, upload);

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
  if (loader == PageLoaderKind::Verifying) {
    return Streamed(io, SendVerifiedPages(io, *bytes, progress, clock));
  }
  return Streamed(io, SendClassicPages(io, *bytes, progress, clock));
}

}  // namespace

DownloadResult RunDownload(TIOObject& io, const ImageSource& image, DownloadProgress& progress,
                           const MonitorClock& clock, const BeforeWriting& before_writing,
                           PageLoaderKind loader) {
  ReportStage(progress, DownloadStage::Connecting);
  if (!ConnectMonitor(io, clock)) return Ended(io, DownloadOutcome::NoMonitor);
  if (before_writing && !before_writing(io)) return Ended(io, DownloadOutcome::Declined);
  std::optional<TAB> bytes;
  const DownloadResult first = WriteImage(io, image, bytes, progress, clock, loader);
  if (!EndedUnverified(io, first)) return first;

  // The loader was told no and reset the chip into its boot monitor, boot bit clear: the flash
  // may hold a page the line garbled in a way no frame check saw, or the line garbled the
  // exchange after the last page. One more whole pass.
  io.Annotate("the calculator's flash was not verified: downloading it once more");
  ReportStage(progress, DownloadStage::Connecting);
  DownloadResult second = ConnectMonitor(io, clock)
                              ? WriteImage(io, image, bytes, progress, clock, loader)
                              : Ended(io, DownloadOutcome::NoMonitor);
  second.attempts = 2;
  if (second.fault == TransferFault::CrcMismatch) second.outcome = DownloadOutcome::Unverified;
  return second;
}

}  // namespace tilmo
