#include "protocol/pages.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "protocol/monitor.h"

namespace tilmo {

namespace {

constexpr std::int32_t kStart = 'C';
constexpr std::int32_t kPageAccepted = 'Y';
// A loader still waiting answers the probe's bad checksum at once, without programming
// anything; a quarter second leaves room for the turnaround of any serial adapter.
constexpr Timeout kProbeReplyTimeout{256};
// The second of silence after a full image's last page holds the probe: the first three
// quarters of it pass before the probe goes out, long after a loader that took the page has
// programmed it and reset, and the probe's answer has the last quarter.
constexpr Timeout kLastPageSilence = kReplyTimeout - kProbeReplyTimeout;

std::string HexByte(std::uint8_t value) {
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "0x%02X", value);
  return text.data();
}

// How the silence after the last page of a full image ended.
enum class FinalSilence { Reset, Refused, Failed };

// A channel that closed while the last reply was awaited: the normal end only where the far
// end hangs up at a reset (an emulator), and only after the whole page went out.
FinalSilence ClosedAfterLastPage(const TIOObject& io) {
  const ChannelEndCause& cause = io.EndCause();
  return cause.end == ChannelEnd::HungUp && io.HangUpEndsSession() ? FinalSilence::Reset
                                                                   : FinalSilence::Failed;
}

// The loader answers no page of a full image's last: it sets the boot bit and resets. A loader
// that lost one byte of that page is just as silent, waiting for its 257th byte. A byte that
// occurs neither in the page nor as its checksum completes such a page with a checksum that
// cannot match (the XOR of what it then holds is the lost byte), so a waiting loader answers
// and takes the page again; a loader that reset answers nothing. Two or more lost bytes leave
// the loader waiting after the probe too, and read as a reset.
FinalSilence AfterLastPageSilence(TIOObject& io, std::span<const std::uint8_t> page,
                                  std::uint8_t checksum) {
  if (!io.IsOpen()) return ClosedAfterLastPage(io);
  const std::optional<std::uint8_t> probe = ProbeByteFor(page, checksum);
  if (!probe) {
    io.Annotate("no reply to the last page; no probe: the page holds every byte value");
    return FinalSilence::Reset;
  }
  io.Annotate("no reply to the last page; probing with " + HexByte(*probe));
  io.WriteByte(*probe);
  if (!io.IsOpen()) return FinalSilence::Failed;
  if (io.ReadByte(kProbeReplyTimeout) >= 0) {
    io.Annotate("the loader was still waiting for a byte of the last page: sending it again");
    return FinalSilence::Refused;
  }
  if (!io.IsOpen()) return ClosedAfterLastPage(io);
  return FinalSilence::Reset;
}

}  // namespace

std::uint8_t PageChecksum(std::span<const std::uint8_t> page) {
  std::uint8_t sum = 0;
  for (const std::uint8_t byte : page) sum ^= byte;
  return sum;
}

std::optional<std::uint8_t> ProbeByteFor(std::span<const std::uint8_t> page,
                                         std::uint8_t checksum) {
  std::array<bool, 256> used{};
  for (const std::uint8_t byte : page) used[byte] = true;
  used[checksum] = true;
  // Bytes above the ASCII range first, the monitor's sync byte and command end last: should
  // the calculator already run its new system, or be back in its boot monitor, such a byte is
  // the least likely to read as a command.
  const auto unused = [&used](int value) { return !used[static_cast<std::size_t>(value)]; };
  for (int value = 0xFF; value >= 0; --value) {
    if (value != '#' && value != 0x80 && unused(value)) return static_cast<std::uint8_t>(value);
  }
  for (const int value : {static_cast<int>('#'), 0x80}) {
    if (unused(value)) return static_cast<std::uint8_t>(value);
  }
  return std::nullopt;
}

PageStreamReport SendPages(TIOObject& io, std::span<const std::uint8_t> image,
                           DownloadProgress& progress) {
  PageStreamReport report;
  if (image.size() > kMaxPageStreamLength) {
    report.fault = TransferFault::TooLarge;
    return report;
  }
  // The loader's "C" may already be queued: it was sent while the host read the file.
  if (io.ReadByte(kReplyTimeout) != kStart) {
    report.fault = TransferFault::NoStart;
    return report;
  }
  const std::size_t padded = (image.size() + kPageSize - 1) & kMaxPageStreamLength;
  const std::size_t pages = padded / kPageSize;
  report.pages = static_cast<int>(pages);
  ProgressEvent event{ProgressEvent::Kind::StreamStarted, DownloadStage::Streaming, 0, report.pages,
                      false};
  progress.OnProgress(event);
  event.kind = ProgressEvent::Kind::PageSent;

  // A page and its checksum leave in one write: one system call a page, and the line sees the
  // same 257 bytes. The frame is the stream's only copy of the image, a page at a time.
  std::array<std::uint8_t, kPageSize + 1> frame{};
  const auto page = std::span(frame).first<kPageSize>();
  for (std::size_t i = 0; i < pages; ++i) {
    const std::size_t offset = i * kPageSize;
    const std::size_t take = std::min(kPageSize, image.size() - offset);
    std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(offset), take, page.begin());
    std::fill(page.begin() + static_cast<std::ptrdiff_t>(take), page.end(), 0x00);
    const std::uint8_t checksum = PageChecksum(page);
    frame[kPageSize] = checksum;
    const bool last_of_full_image =
        i + 1 == pages && pages == static_cast<std::size_t>(kLoaderPages);
    event.page = static_cast<int>(i);
    for (int sends = 1;; ++sends) {
      io.Write(frame);
      // A page that did not go out whole was not taken, whatever follows.
      const bool sent_whole = io.IsOpen();
      event.resend = sends > 1;
      progress.OnProgress(event);
      std::int32_t reply = io.ReadByte(last_of_full_image ? kLastPageSilence : kReplyTimeout);
      if (reply < 0 && last_of_full_image && sent_whole) {
        // Only a full image ends in silence: the loader resets instead of answering its last
        // page. Any other silence means the page did not arrive whole.
        switch (AfterLastPageSilence(io, page, checksum)) {
          case FinalSilence::Reset:
            report.confirmed = report.pages;
            return report;
          case FinalSilence::Refused:
            reply = 'X';
            break;
          case FinalSilence::Failed:
            break;
        }
      }
      if (reply == kPageAccepted) break;
      if (reply < 0) {
        report.fault = TransferFault::NoAck;
        return report;
      }
      if (sends >= kMaxPageSends) {
        report.fault = TransferFault::TooManyRetries;
        return report;
      }
    }
    report.confirmed = static_cast<int>(i + 1);
  }
  return report;
}

}  // namespace tilmo
