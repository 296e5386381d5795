// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "channel/io_object.h"
#include "protocol/download_outcome.h"
#include "protocol/flash_read.h"
#include "protocol/monitor.h"
#include "protocol/progress.h"
#include "protocol/tab.h"

namespace tilmo {

// How a download over an open channel ended, with what it got done.
struct DownloadResult {
  DownloadOutcome outcome = DownloadOutcome::Success;
  TransferFault fault = TransferFault::None;
  int pages_total = 0;      // pages of the padded image, once the loader's "C" arrived
  int pages_confirmed = 0;  // pages the loader took
  // A full image ended normally: boot bit set, calculator reset. With the agent, only
  // once the calculator confirmed the image's CRC.
  bool restarted = false;
  // False when the silence after a full image's last page could not be probed for lost bytes.
  bool last_page_confirmed = true;
  // The classic loader may have counted more pages than the host and restarted into what it
  // holds (see ClassicStreamReport).
  bool may_have_restarted = false;
  // The page under way when the stream failed (-1 otherwise), and the noise read in its place.
  int failed_page = -1;
  int stray_bytes = 0;
  // Why the channel ended, where it did so during the download (Open otherwise).
  ChannelEndCause channel_end;
  // Why the image could not be read (ImageUnreadable), in the reader's words.
  std::string image_error;
  // The agent's check: the CRC-32 of the image padded to whole pages, the one the calculator
  // computed over its flash as read back (when crc_received), and whether the two agree.
  bool verified = false;
  std::uint32_t image_crc = 0;
  std::uint32_t device_crc = 0;
  bool crc_received = false;
  // 2 when a CRC that differed made the download run once more.
  int attempts = 1;
  // Through the agent: pages whose sums showed them equal to the image's already (not written),
  // and whether a write began, which leaves bit 1 clear until a write is verified and started.
  int pages_equal = 0;
  bool write_began = false;
};

// Which program writes the pages: the classic page loader, or the device agent, which writes
// only the pages that differ and confirms the image with a CRC-32 of the flash before the
// calculator may start it.
enum class PageLoaderKind { Classic, Agent };

// How a download writes: the program, and for the agent whether every page goes (not only
// those whose sums differ).
struct DownloadChoice {
  DownloadChoice(PageLoaderKind kind = PageLoaderKind::Classic, bool every_page = false)
      : loader(kind), all_pages(every_page) {}
  PageLoaderKind loader;
  bool all_pages;
};

// The image as read once the loader runs: its bytes, or why it could not be read (the file
// vanished, or another program holds it).
struct ImageRead {
  TAB bytes;
  std::string error;  // empty when the bytes are the image
};

using ImageSource = std::function<ImageRead()>;

// A copy of the whole flash, read through the agent once the monitor answers and before
// anything is written: `keep` gets the read, whole or failed, and false from it ends the download
// there, as Declined. The read's page events go to `progress` (none: nowhere).
struct BeforeWriting {
  std::function<bool(const FlashReadResult& flash)> keep;
  DownloadProgress* progress = nullptr;
  explicit operator bool() const { return static_cast<bool>(keep); }
};

// One whole download over an open channel: wakes and prepares the boot monitor, uploads the
// loader (or the agent) and starts it, reads the image and writes it. With the classic loader a
// copy of the flash is read by the agent first, which then clears bit 1 and resets the chip into
// its boot monitor for the loader. Shows nothing and lets no event
// loop run: progress goes to the sink, the result says how it ended.
// With the agent, a CRC that differs resets the calculator into its boot
// monitor, and the download runs once more from there with the image already read (before_writing
// is not asked again); a second difference ends as Unverified.
DownloadResult RunDownload(TIOObject& io, const ImageSource& image, DownloadProgress& progress,
                           const MonitorClock& clock = {}, const BeforeWriting& before_writing = {},
                           DownloadChoice choice = {});

}  // namespace tilmo
