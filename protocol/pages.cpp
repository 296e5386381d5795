#include "protocol/pages.h"

#include <string>

#include "protocol/messages.h"
#include "protocol/monitor.h"

namespace tilmo {

namespace {

constexpr std::int32_t kStart = 'C';
constexpr std::int32_t kPageAccepted = 'Y';

std::string StatusText(std::size_t confirmed_pages, std::size_t padded_length) {
  return "sent " + std::to_string(confirmed_pages / 4) + "/" +
         std::to_string(padded_length / 1024) + "KB";
}

}  // namespace

std::uint8_t PageChecksum(std::span<const std::uint8_t> page) {
  std::uint8_t sum = 0;
  for (const std::uint8_t byte : page) sum ^= byte;
  return sum;
}

PageStreamResult SendPages(TIOObject& io, TransferView& view, TAB buffer) {
  if (buffer.size() > kMaxPageStreamLength) {
    view.ShowMessage(kBufferTooLarge, kCaptionError);
    return PageStreamResult::Failed;
  }
  // The loader's "C" may already be queued: it was sent while the host read the file.
  if (io.ReadByte(kReplyTimeout) != kStart) {
    view.ShowMessage(kUnableToInitXModem, kCaptionError);
    return PageStreamResult::Failed;
  }
  const std::size_t padded = (buffer.size() + kPageSize - 1) & kMaxPageStreamLength;
  buffer.resize(padded, 0x00);
  const std::size_t pages = padded / kPageSize;
  view.SetProgressMax(static_cast<int>(pages));

  const std::span<const std::uint8_t> data(buffer);
  for (std::size_t i = 0; i < pages; ++i) {
    const auto page = data.subspan(i * kPageSize, kPageSize);
    const std::uint8_t checksum = PageChecksum(page);
    const std::string status = StatusText(i, padded);
    for (int sends = 1;; ++sends) {
      io.Write(page);
      io.WriteByte(checksum);
      view.SetProgressPosition(static_cast<int>(i));
      view.SetStatus(status);
      view.ProcessMessages();
      const std::int32_t reply = io.ReadByte(kReplyTimeout);
      if (reply == kPageAccepted) break;
      if (reply < 0) {
        // Only a full image ends in silence: the loader resets instead of answering its
        // last page. Any other silence means the page did not arrive whole.
        if (i + 1 == pages && pages == static_cast<std::size_t>(kLoaderPages)) {
          return PageStreamResult::Completed;
        }
        view.ShowMessage(kTimeoutWaitingForAck, kCaptionError);
        return PageStreamResult::Failed;
      }
      if (sends >= kMaxPageSends) {
        view.ShowMessage(kTooManyRetries, kCaptionError);
        return PageStreamResult::Failed;
      }
    }
  }
  return PageStreamResult::Completed;
}

}  // namespace tilmo
