// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/loader_upload.h"

#include "device/page_loader.h"
#include "protocol/monitor.h"
#include "protocol/xmodem.h"

namespace tilmo {

TransferFault UploadAndStart(TIOObject& io, std::span<const std::uint8_t> loader,
                             DownloadProgress& progress) {
  ReportStage(progress, DownloadStage::Uploading);
  const TransferFault upload = XModemSend(io, loader, kPageLoaderAddress);
  // Stop before the go command, or the monitor would jump into a loader that arrived only in part.
  if (upload != TransferFault::None) return upload;
  ReportStage(progress, DownloadStage::Starting);
  // No reply is read here: the loader's first byte stays in the channel for the code that streams
  // the pages.
  SendString(io, GoCommand(kPageLoaderAddress));
  return TransferFault::None;
}

}  // namespace tilmo
