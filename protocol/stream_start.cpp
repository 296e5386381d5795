// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/stream_start.h"

#include "protocol/flash_geometry.h"

namespace tilmo {

StreamReport OpenStream(TIOObject& io, std::size_t image_size, LoaderStart start,
                        DownloadProgress& progress) {
  StreamReport report;
  if (!FitsFlash(image_size)) {
    report.fault = TransferFault::TooLarge;
    return report;
  }
  // The loader's first byte may already be queued: it was sent while the host read the file.
  if (io.ReadByte(start.timeout) != start.byte) {
    report.fault = TransferFault::NoStart;
    return report;
  }
  report.pages = static_cast<int>(PagesFor(image_size));
  ReportStreamStarted(progress, report.pages);
  return report;
}

}  // namespace tilmo
