// SPDX-License-Identifier: GPL-2.0-or-later
#include "fuzz/page_claim_check.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace tilmo::fuzz {
namespace {

// The boot monitor's command that starts the page loader at its load address.
constexpr std::string_view kStartLoader = "G00200B40#";
constexpr std::size_t kPageBytes = 256;
constexpr std::size_t kFullImagePages = 512;
constexpr std::uint8_t kAccepted = 'Y';
constexpr std::uint8_t kRefused = 'X';

// Everything the host wrote as one stream, and which event each byte came from.
struct HostStream {
  explicit HostStream(const Transcript& transcript) {
    std::size_t size = 0;
    for (const LineEvent& event : transcript) size += event.from_host ? event.bytes.size() : 0;
    bytes.reserve(size);
    for (std::size_t e = 0; e < transcript.size(); ++e) {
      if (!transcript[e].from_host || transcript[e].bytes.empty()) continue;
      starts.push_back(bytes.size());
      events.push_back(e);
      bytes.insert(bytes.end(), transcript[e].bytes.begin(), transcript[e].bytes.end());
    }
  }
  // The event of byte `at` of the stream.
  std::size_t Event(std::size_t at) const {
    const auto next = std::upper_bound(starts.begin(), starts.end(), at);
    return events[static_cast<std::size_t>(next - starts.begin()) - 1];
  }
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> starts;  // where each write begins in the stream
  std::vector<std::size_t> events;  // and its event
};

std::vector<std::uint8_t> Frame(std::span<const std::uint8_t> image, std::size_t page) {
  std::vector<std::uint8_t> frame(kPageBytes + 1, 0);
  const std::size_t start = page * kPageBytes;
  const std::size_t length = std::min(kPageBytes, image.size() - start);
  std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(start), length, frame.begin());
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < kPageBytes; ++i) sum ^= frame[i];
  frame[kPageBytes] = sum;
  return frame;
}

// Whether the frame that ends before host byte `end` was answered: it ends a write, and the
// first "Y" or "X" the host read after it, before it wrote again, is a "Y"; or, where silence
// may end the stream, the host read no "Y" or "X" at all from then on. The loader sends no
// other byte: anything else is noise on the line.
bool Answered(const HostStream& host, const Transcript& transcript, std::size_t end,
              bool silence_ends) {
  const std::size_t write = host.Event(end - 1);
  if (end < host.bytes.size() && host.Event(end) == write) return false;
  bool wrote_again = false;
  for (std::size_t e = write + 1; e < transcript.size(); ++e) {
    const LineEvent& event = transcript[e];
    if (event.from_host) {
      wrote_again = wrote_again || !event.bytes.empty();
      continue;
    }
    for (const std::uint8_t byte : event.bytes) {
      if (byte != kAccepted && byte != kRefused) continue;
      return !wrote_again && byte == kAccepted;
    }
  }
  return silence_ends;
}

}  // namespace

std::string CheckSuccessClaim(std::span<const std::uint8_t> image, const Transcript& transcript) {
  const std::size_t pages = (image.size() + kPageBytes - 1) / kPageBytes;
  if (pages > kFullImagePages) {
    return "success for an image of " + std::to_string(pages) +
           " pages, more than the loader takes";
  }
  const HostStream host(transcript);
  const auto go =
      std::search(host.bytes.begin(), host.bytes.end(), kStartLoader.begin(), kStartLoader.end());
  if (go == host.bytes.end()) return "success without starting the page loader";
  std::size_t from = static_cast<std::size_t>(go - host.bytes.begin()) + kStartLoader.size();
  for (std::size_t page = 0; page < pages; ++page) {
    const std::vector<std::uint8_t> frame = Frame(image, page);
    const bool silence_ends = pages == kFullImagePages && page + 1 == pages;
    for (;;) {
      const auto found = std::search(host.bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                     host.bytes.end(), frame.begin(), frame.end());
      if (found == host.bytes.end()) {
        return "page " + std::to_string(page) + " of " + std::to_string(pages) +
               " was not written whole and answered \"Y\"";
      }
      const auto at = static_cast<std::size_t>(found - host.bytes.begin());
      if (Answered(host, transcript, at + frame.size(), silence_ends)) {
        from = at + frame.size();
        break;
      }
      from = at + 1;
    }
  }
  return {};
}

}  // namespace tilmo::fuzz
