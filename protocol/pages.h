#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "channel/io_object.h"
#include "protocol/tab.h"
#include "protocol/transfer_view.h"

namespace tilmo {

inline constexpr std::size_t kPageSize = 256;
// The page loader programs exactly this many pages, then resets instead of answering.
inline constexpr int kLoaderPages = 512;
inline constexpr std::size_t kLoaderCapacity = kPageSize * kLoaderPages;
// A page refused this many times in a row ends the stream.
inline constexpr int kMaxPageSends = 10;
inline constexpr std::size_t kMaxPageStreamLength = 0xFFF00;

enum class PageStreamResult { Completed, Failed };

// How far a stream got, for the caller's report.
struct PageStreamCounts {
  int pages = 0;      // pages of the padded image, once the loader's "C" arrived
  int confirmed = 0;  // pages the loader took
};

std::uint8_t PageChecksum(std::span<const std::uint8_t> page);

// A byte that is neither in the page nor its checksum, to tell a loader still waiting for one
// lost byte from one that reset; none when the page and checksum hold all 256 values.
std::optional<std::uint8_t> ProbeByteFor(std::span<const std::uint8_t> page, std::uint8_t checksum);

// Streams the image to the running page loader in 256-byte pages with an XOR byte each,
// driving the progress bar and status line. Shows its own failure message.
PageStreamResult SendPages(TIOObject& io, TransferView& view, TAB buffer,
                           PageStreamCounts* counts = nullptr);

}  // namespace tilmo
