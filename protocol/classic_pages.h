// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <span>

#include "channel/io_object.h"
#include "protocol/flash_geometry.h"
#include "protocol/monitor.h"
#include "protocol/progress.h"
#include "protocol/stream_report.h"

namespace tilmo {

// An extra byte on the line leaves the loader one byte ahead of the host: it refuses the page,
// keeps the stray byte as the first of the next frame, and from then on refuses every page once
// and takes its second copy shifted by one byte (the XOR check accepts any rotation of a frame).
// This many pages in a row refused on their first send end the stream before the loader can
// get the last page and start a shifted system. On a line that garbles one page in a hundred,
// four in a row happen somewhere in 512 pages once in some 200,000 downloads (509 × 0.01^4);
// three in a row would already be once in 2,000.
inline constexpr int kLostStepRun = 4;

// How a stream ended and how far it got.
struct ClassicStreamReport {
  StreamReport stream;
  // False when a full image's last page could not be probed for lost bytes: its silence may be
  // a loader still waiting as well as one that reset.
  bool last_page_confirmed = true;
  // True when the stream ended without an answer to a page after a refusal that may have been
  // the loader's "Y" garbled on the line: a loader that took that page counts one more than the
  // host, and if that made the host's page its 512th, it set the boot bit and restarted.
  bool may_have_restarted = false;
};

std::uint8_t PageChecksum(std::span<const std::uint8_t> page);

// Streams the image to the running classic loader in 256-byte pages with an XOR byte each (the
// last page filled up with 0x00), telling the sink of every page that goes out. An image past
// the flash's pages is refused as TooLarge before the loader's "C" is read.
ClassicStreamReport SendClassicPages(TIOObject& io, std::span<const std::uint8_t> image,
                                     DownloadProgress& progress, const MonitorClock& clock = {});

}  // namespace tilmo
