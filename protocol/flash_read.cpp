// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/flash_read.h"

#include <algorithm>
#include <array>
#include <optional>

namespace tilmo {

namespace {

constexpr int kWordsPerPage = static_cast<int>(kPageSize / 4);

enum class Reading { Done, Recover, Ended };

// One reading of a page: a command per word, each answered by exactly four bytes before the
// next goes out. A reply that comes short, or a byte waiting after it, means bytes were lost or
// added on the line: every later reply would be shifted, so the page is read afresh.
Reading ReadPageOnce(TIOObject& io, int page, TAB& out) {
  out.resize(kPageSize);
  const std::uint32_t base = kFlashBase + static_cast<std::uint32_t>(page * kPageSize);
  for (int word = 0; word < kWordsPerPage; ++word) {
    SendString(io, ReadCommand(base + static_cast<std::uint32_t>(word) * 4));
    const auto reply = std::span(out).subspan(static_cast<std::size_t>(word) * 4, 4);
    const std::int32_t got = io.Read(reply, kReplyTimeout);
    if (!io.IsOpen()) return Reading::Ended;
    if (got < 4) {
      io.Annotate("a read reply came back short (" + std::to_string(got) + " of 4 bytes)");
      return Reading::Recover;
    }
  }
  // The monitor sends nothing beyond the four bytes of each reply.
  if (io.ReadByte(Timeout{0}) >= 0) {
    io.Annotate("bytes beyond the read replies");
    return Reading::Recover;
  }
  return Reading::Done;
}

}  // namespace

FlashReadResult ReadFlash(TIOObject& io, int first_page, int pages,
                          const FlashReadProgress& progress, const MonitorClock& clock) {
  FlashReadResult result;
  result.bytes.reserve(static_cast<std::size_t>(std::max(pages, 0)) * kPageSize);
  const auto fail = [&](FlashReadFault fault, int page) {
    result.fault = fault;
    result.failed_page = page;
    result.channel_end = io.EndCause();
    return result;
  };
  std::array<TAB, kMaxPageReadings> readings;
  for (int i = 0; i < pages; ++i) {
    const int page = first_page + i;
    int count = 0;
    int page_recoveries = 0;
    std::optional<int> agreed;
    while (!agreed) {
      if (count == kMaxPageReadings) return fail(FlashReadFault::Disagree, page);
      switch (ReadPageOnce(io, page, readings[static_cast<std::size_t>(count)])) {
        case Reading::Ended:
          return fail(FlashReadFault::ChannelEnded, page);
        case Reading::Recover:
          if (++result.recoveries > kMaxReadRecoveries || ++page_recoveries > kMaxPageRecoveries) {
            return fail(FlashReadFault::Recoveries, page);
          }
          if (!DiscardStaleAnswers(io, clock)) {
            return fail(io.IsOpen() ? FlashReadFault::Recoveries : FlashReadFault::ChannelEnded,
                        page);
          }
          if (!ConnectMonitor(io, clock)) {
            return fail(io.IsOpen() ? FlashReadFault::NoMonitor : FlashReadFault::ChannelEnded,
                        page);
          }
          continue;  // this reading again, from the page's first word
        case Reading::Done:
          break;
      }
      // Any two readings that agree are the page: a byte garbled once differs from the rest.
      for (int earlier = 0; earlier < count && !agreed; ++earlier) {
        if (readings[static_cast<std::size_t>(earlier)] ==
            readings[static_cast<std::size_t>(count)]) {
          agreed = count;
        }
      }
      if (!agreed && count >= 1) {
        io.Annotate("page " + std::to_string(page) + "'s readings disagree: reading it again");
      }
      ++count;
    }
    result.extra_readings += count - 2;
    const TAB& page_bytes = readings[static_cast<std::size_t>(*agreed)];
    result.bytes.insert(result.bytes.end(), page_bytes.begin(), page_bytes.end());
    ++result.pages_read;
    if (progress) progress(result.pages_read, pages);
  }
  return result;
}

}  // namespace tilmo
