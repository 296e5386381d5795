#pragma once

#include <cstdint>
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

std::uint8_t PageChecksum(std::span<const std::uint8_t> page);

// Streams the image to the running page loader in 256-byte pages with an XOR byte each,
// driving the progress bar and status line. Shows its own failure message.
PageStreamResult SendPages(TIOObject& io, TransferView& view, TAB buffer);

}  // namespace tilmo
