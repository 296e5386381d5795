#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "channel/io_object.h"
#include "protocol/download_outcome.h"
#include "protocol/progress.h"

namespace tilmo {

inline constexpr std::size_t kPageSize = 256;
// The page loader programs exactly this many pages, then resets instead of answering.
inline constexpr int kLoaderPages = 512;
inline constexpr std::size_t kLoaderCapacity = kPageSize * kLoaderPages;
// A page refused this many times in a row ends the stream.
inline constexpr int kMaxPageSends = 10;
inline constexpr std::size_t kMaxPageStreamLength = 0xFFF00;

// How a stream ended and how far it got.
struct PageStreamReport {
  TransferFault fault = TransferFault::None;
  int pages = 0;      // pages of the padded image, once the loader's "C" arrived
  int confirmed = 0;  // pages the loader took
};

std::uint8_t PageChecksum(std::span<const std::uint8_t> page);

// A byte that is neither in the page nor its checksum, to tell a loader still waiting for one
// lost byte from one that reset; none when the page and checksum hold all 256 values.
std::optional<std::uint8_t> ProbeByteFor(std::span<const std::uint8_t> page, std::uint8_t checksum);

// Streams the image to the running page loader in 256-byte pages with an XOR byte each (the
// last page filled up with 0x00), telling the sink of every page that goes out.
PageStreamReport SendPages(TIOObject& io, std::span<const std::uint8_t> image,
                           DownloadProgress& progress);

}  // namespace tilmo
