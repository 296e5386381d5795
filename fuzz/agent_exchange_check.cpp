// SPDX-License-Identifier: GPL-2.0-or-later
#include "fuzz/agent_exchange_check.h"

#include <algorithm>
#include <vector>

namespace tilmo::fuzz {

namespace {

// Judges a finished exchange by comparing the fake agent's flash and bit with their state before
// and with the image. Each check returns the first problem it meets as text, so the order of the
// tests decides which one is named. What must hold after any outcome is tested first; a report
// with a fault then passes, and only a success is held to its result. Both flashes are cut into
// pages by Page, so they must hold all kFlashPages pages.
constexpr std::size_t kPageBytes = 256;
constexpr std::size_t kFlashPages = test::FakeAgent::kPages;

std::vector<std::uint8_t> Padded(std::span<const std::uint8_t> image) {
  std::vector<std::uint8_t> padded(image.begin(), image.end());
  // Rounds up to whole pages: 600 bytes become 768, a whole number of pages stays as it is, and an
  // empty image stays empty.
  padded.resize((image.size() + kPageBytes - 1) / kPageBytes * kPageBytes, 0x00);
  return padded;
}

// The page must lie wholly inside `bytes`; subspan does not check it.
std::span<const std::uint8_t> Page(std::span<const std::uint8_t> bytes, std::size_t page) {
  return bytes.subspan(page * kPageBytes, kPageBytes);
}

bool Same(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return std::ranges::equal(a, b);
}

std::string Fault(TransferFault fault) {
  return "fault " + std::to_string(static_cast<int>(fault));
}

// The first page from `from` on where the flash is not as it was, or -1.
int ChangedFrom(std::size_t from, AgentFlashBefore before, const test::FakeAgent& agent) {
  for (std::size_t page = from; page < kFlashPages; ++page) {
    if (!Same(Page(agent.flash, page), Page(before.flash, page))) return static_cast<int>(page);
  }
  return -1;
}

// A read or a comparison writes nothing and leaves the bit alone.
std::string Untouched(AgentFlashBefore before, const test::FakeAgent& agent) {
  const int changed = ChangedFrom(0, before, agent);
  if (changed >= 0) return "page " + std::to_string(changed) + " of the flash changed";
  // The count of clears also catches a bit that was cleared and set again, which the comparison
  // alone would miss.
  if (agent.bit_clears > 0 || agent.boot_bit != before.boot_bit) return "bit 1 was touched";
  return {};
}

}  // namespace

std::string CheckAgentWrite(std::span<const std::uint8_t> image, AgentFlashBefore before,
                            const AgentWriteReport& report, const test::FakeAgent& agent) {
  const std::vector<std::uint8_t> padded = Padded(image);
  const std::size_t pages = padded.size() / kPageBytes;
  const bool fits = pages <= kFlashPages;
  // `fits` must come first: first() may not ask for more bytes than the flash has. An empty image
  // holds over any flash.
  const bool holds = fits && Same(padded, std::span(agent.flash).first(padded.size()));
  // Counts padded pages, so an image of 130817 bytes, one more than 511 pages, is already full.
  const bool full = pages == kFlashPages;
  // For an image that does not fit, the search starts at the flash's end and finds nothing; such
  // an image fails further down if a success is reported.
  const int beyond = ChangedFrom(fits ? pages : kFlashPages, before, agent);
  if (beyond >= 0) {
    return "page " + std::to_string(beyond) + " was written, beyond the image's " +
           std::to_string(pages) + " pages";
  }
  // Set as before with nothing written, or by a go-ahead over the image the agent checked.
  const bool bit_may_be_set =
      (agent.bit_clears == 0 && before.boot_bit) || (full && holds && agent.go_ahead);
  // Tested before the fault is looked at, so a failed write that leaves the bit set over other
  // bytes is caught too. A clear bit passes here.
  if (agent.boot_bit && !bit_may_be_set) {
    return "bit 1 is set over a flash that is not the image (" + Fault(report.fault) + ")";
  }
  if (report.started && !(full && holds && agent.boot_bit)) {
    return "reported started, but the flash holds no started image";
  }
  if (report.verified && !holds) return "reported verified, but the flash is not the image";
  // A failure promises nothing more, so the tests below apply to a success alone.
  if (report.fault != TransferFault::None) return {};
  if (!fits) return "a success for an image of " + std::to_string(image.size()) + " bytes";
  if (!holds) return "a success, but the flash is not the image";
  // An empty image has no page to verify and is let through.
  if (pages > 0 && !report.verified) return "a success that is not verified";
  if (full && !report.started) return "a success for a full image that was not started";
  return {};
}

std::string CheckAgentRead(AgentFlashBefore before, int first, int count,
                           const AgentReadReport& report, const test::FakeAgent& agent) {
  if (std::string wrong = Untouched(before, agent); !wrong.empty()) return "a read: " + wrong;
  if (report.fault != TransferFault::None) return {};
  // Two pages in, three pages long is bytes 512 to 1279. The caller must keep first + count within
  // the flash, as ReadAgentExchangeInput does.
  const auto asked = std::span(agent.flash)
                         .subspan(static_cast<std::size_t>(first) * kPageBytes,
                                  static_cast<std::size_t>(count) * kPageBytes);
  if (!Same(report.bytes, asked)) {
    return "a read of " + std::to_string(count) + " pages from " + std::to_string(first) +
           " brought back other bytes than the flash's";
  }
  return {};
}

std::string CheckAgentCompare(std::span<const std::uint8_t> image, AgentFlashBefore before,
                              const AgentCompareReport& report, const test::FakeAgent& agent) {
  if (std::string wrong = Untouched(before, agent); !wrong.empty()) {
    return "a comparison: " + wrong;
  }
  if (report.fault != TransferFault::None) return {};
  const std::vector<std::uint8_t> padded = Padded(image);
  const std::size_t pages = padded.size() / kPageBytes;
  // Must come before the loop, which would otherwise ask for pages past the flash's end.
  if (pages > kFlashPages) {
    return "a comparison succeeded for an image of " + std::to_string(image.size()) + " bytes";
  }
  std::vector<int> differing;
  for (std::size_t page = 0; page < pages; ++page) {
    if (!Same(Page(padded, page), Page(agent.flash, page))) {
      differing.push_back(static_cast<int>(page));
    }
  }
  // The order counts as well: the report must list the pages ascending, each once. The text gives
  // only the two counts, which can be equal when the pages named are not the same.
  if (report.differing != differing) {
    return "a comparison named " + std::to_string(report.differing.size()) +
           " pages that differ, the flash differs in " + std::to_string(differing.size());
  }
  return {};
}

}  // namespace tilmo::fuzz
