// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "channel/io_object.h"
#include "protocol/monitor.h"
#include "protocol/progress.h"
#include "protocol/stream_report.h"

namespace tilmo {

// The verifying loader's first byte, sent once it runs.
inline constexpr std::int32_t kVerifyingStart = 'V';

// The loader's "V" after the go command, read once, as the classic loader's "C".
inline constexpr Timeout kVerifyingStartTimeout{1024};
// A "Y" or an "X" after a frame, noise skipped.
inline constexpr Timeout kVerifiedReplyTimeout{1024};
// An "X" after a flush, the loader having left a frame unanswered; then the frame goes again.
inline constexpr Timeout kFlushReplyTimeout{1024};
// The "K" after the last page's "Y": the loader's CRC-32 loop takes about 56 cycles a byte, some
// 7.3 million for 128 KiB of flash, 0.15 s at 48 MHz; this covers a chip from about 1.5 MHz up.
inline constexpr Timeout kCrcReportTimeout{5 * 1024};
// Each byte that follows an "X" (the page expected) or the "K" (the CRC's digits).
inline constexpr Timeout kCrcDigitTimeout{1024};
// The "D" and the digits after the go-ahead, all of them: two waits for the flash's ready bit
// at the most, and nine bytes.
inline constexpr Timeout kDoneTimeout{2 * 1024};
// A frame and the flush after it both unanswered this many times in a row end the stream: a
// loader that lost bytes answers the flush, one that lost its answer answers the frame's repeat.
inline constexpr int kMaxSilentRounds = 2;

// How a verified stream ended and how far it got.
struct VerifiedStreamReport {
  StreamReport stream;
  std::uint32_t device_crc = 0;  // the calculator's CRC-32 of its flash, when crc_received
  std::uint32_t image_crc = 0;   // the CRC-32 of the image padded to whole pages
  bool crc_received = false;     // the "K" and eight hex digits came
  bool verified = false;         // the "D" came after the go-ahead
};

// Streams the image to the running verifying loader in framed pages (the last one filled up with
// 0x00), follows its answers to the last page, compares its CRC-32 of the flash with the image's
// and gives the go-ahead only when they agree. A success is the loader's "D"; anything else
// leaves the boot bit clear. A channel that closes ends the stream as a failure whatever the
// stage.
VerifiedStreamReport SendVerifiedPages(TIOObject& io, std::span<const std::uint8_t> image,
                                       DownloadProgress& progress, const MonitorClock& clock = {});

}  // namespace tilmo
