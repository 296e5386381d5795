// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/verified_pages.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/crc32.h"
#include "protocol/deadline.h"
#include "protocol/hex.h"
#include "protocol/padded_image.h"
#include "protocol/page_reply.h"
#include "protocol/reply_wait.h"
#include "protocol/stream_start.h"
#include "protocol/tab.h"
#include "protocol/verified_frame.h"

namespace tilmo {

namespace {

constexpr std::int32_t kCrcReport = 'K';
constexpr char kGoAhead = 'G';
constexpr std::uint8_t kNoGoAhead = 'N';
constexpr std::int32_t kDone = 'D';
constexpr std::size_t kCrcDigits = 8;

// The loader's answer to a frame.
struct Reply {
  enum class Kind { Taken, Refused, Report, Silence };
  Kind kind = Kind::Silence;
  int expected = -1;  // Refused: the page the loader expects; -1 when its number came garbled
  int stray_bytes = 0;
};

// How one verified stream goes: the pages, then the loader's CRC and the go-ahead.
class VerifiedStream {
 public:
  VerifiedStream(TIOObject& io, std::span<const std::uint8_t> padded, DownloadProgress& progress,
                 const MonitorClock& clock, VerifiedStreamReport& report)
      : io_(io), padded_(padded), progress_(progress), clock_(clock), report_(report) {}

  // Sends frames until the loader has taken the last page; false when the stream failed.
  bool SendPages();
  // Reads the loader's CRC report, compares it and answers it.
  void CheckFlash();

 private:
  Reply ReadReply(Timeout timeout, bool last_in_flight);
  Reply AwaitReply(int page);
  bool Fail(TransferFault fault, int page, int stray_bytes);
  // Tells a loader that reported its CRC not to start anything: it resets with the bit clear.
  void SayNo(TransferFault fault, const std::string& why);

  TIOObject& io_;
  std::span<const std::uint8_t> padded_;
  DownloadProgress& progress_;
  const MonitorClock& clock_;
  VerifiedStreamReport& report_;
  bool report_started_ = false;  // the "K" came in place of the last page's "Y"
};

// The last page's "Y" may be lost: the "K" that follows it then answers the page. An "X" is a
// refusal only with its two digits behind it: a byte that cannot be its digit makes the "X" a
// stray byte, and is read as an answer itself (a stray "X" just ahead of a "Y" or the "K").
Reply VerifiedStream::ReadReply(Timeout timeout, bool last_in_flight) {
  const std::string_view wanted = last_in_flight ? "YXK" : "YX";
  Awaited got = AwaitOneOf(io_, timeout, clock_, wanted);
  Reply reply;
  reply.stray_bytes = got.stray_bytes;
  // Bounded as any wait for an answer: a line that sends nothing but "X" ends it as noise.
  while (got.byte == kPageRefused && reply.stray_bytes < kMaxStrayBytes) {
    const std::int32_t high = io_.ReadByte(kCrcDigitTimeout);
    const bool high_digit = IsExpectedHigh(high);
    const std::int32_t low = high_digit ? io_.ReadByte(kCrcDigitTimeout) : -1;
    if (high_digit && IsExpectedLow(low)) {
      reply.kind = Reply::Kind::Refused;
      reply.expected = ExpectedPage(high, low, report_.stream.pages);
      return reply;
    }
    const std::int32_t next = high_digit ? low : high;
    reply.stray_bytes += high_digit ? 2 : 1;
    if (next < 0) {
      // Nothing more came: a refusal whose page number the line lost.
      reply.kind = Reply::Kind::Refused;
      return reply;
    }
    got.byte = wanted.find(static_cast<char>(next)) != std::string_view::npos ? next : -1;
    if (got.byte < 0) {
      ++reply.stray_bytes;
      got = AwaitOneOf(io_, kCrcDigitTimeout, clock_, wanted);
      reply.stray_bytes += got.stray_bytes;
    }
  }
  if (got.byte == kPageAccepted) {
    reply.kind = Reply::Kind::Taken;
  } else if (got.byte == kCrcReport) {
    reply.kind = Reply::Kind::Report;
  }
  return reply;
}

// A frame that lost more bytes than its tail makes up leaves the loader waiting: the flush's
// first bytes complete it, the loader refuses it and skips the rest. A loader that answered and
// whose answer was lost waits for a sync, skips the flush, and gets the frame once more.
Reply VerifiedStream::AwaitReply(int page) {
  const bool last_in_flight = page + 1 == report_.stream.pages;
  const Reply reply = ReadReply(kVerifiedReplyTimeout, last_in_flight);
  if (reply.kind != Reply::Kind::Silence || !io_.IsOpen()) return reply;
  io_.Annotate("no reply to page " + std::to_string(page) + ": flushing with " +
               std::to_string(kVerifiedFrameSize) + " zero bytes");
  const std::array<std::uint8_t, kVerifiedFrameSize> flush{};
  io_.Write(flush);
  Reply after = ReadReply(kFlushReplyTimeout, last_in_flight);
  after.stray_bytes += reply.stray_bytes;
  if (after.kind == Reply::Kind::Silence && io_.IsOpen()) {
    io_.Annotate("no reply to the flush: sending page " + std::to_string(page) + " again");
  }
  return after;
}

bool VerifiedStream::Fail(TransferFault fault, int page, int stray_bytes) {
  report_.stream.Fail(fault, page, stray_bytes);
  return false;
}

bool VerifiedStream::SendPages() {
  const int pages = report_.stream.pages;
  VerifiedFrame frame{};
  int next = 0;      // the page the loader is taken to expect
  int furthest = 0;  // the furthest `next` has come: the sends below count from there
  int sends = 0;
  int highest_sent = -1;
  bool refused = false;
  int stray_bytes = 0;
  int silent_rounds = 0;  // sends in a row answered by nothing, the flush included
  while (next < pages) {
    if (sends >= kMaxPageSends) {
      const TransferFault fault = refused           ? TransferFault::TooManyRetries
                                  : stray_bytes > 0 ? TransferFault::Noise
                                                    : TransferFault::NoAck;
      return Fail(fault, next, stray_bytes);
    }
    FillFrame(frame, padded_, next, pages - 1);
    io_.Write(frame);
    ReportPageSent(progress_, next, pages, next <= highest_sent);
    highest_sent = std::max(highest_sent, next);
    ++sends;
    const Reply reply = AwaitReply(next);
    stray_bytes += reply.stray_bytes;
    if (!io_.IsOpen()) return Fail(TransferFault::NoAck, next, stray_bytes);
    switch (reply.kind) {
      case Reply::Kind::Taken:
        report_.stream.confirmed = ++next;
        break;
      case Reply::Kind::Refused:
        refused = true;
        if (reply.expected < 0) {
          io_.Annotate("page " + std::to_string(next) +
                       " was refused and the page expected came garbled: sending it again");
        } else {
          io_.Annotate("page " + std::to_string(next) + " was refused: the loader expects page " +
                       std::to_string(reply.expected));
          next = reply.expected;
          report_.stream.confirmed = next;
        }
        break;
      case Reply::Kind::Report:
        report_started_ = true;
        report_.stream.confirmed = next = pages;
        break;
      case Reply::Kind::Silence:
        // A frame and a flush that both go unanswered twice running: the loader has gone.
        if (++silent_rounds >= kMaxSilentRounds)
          return Fail(TransferFault::NoAck, next, stray_bytes);
        break;
    }
    if (reply.kind != Reply::Kind::Silence) silent_rounds = 0;
    if (next > furthest) {
      furthest = next;
      sends = 0;
      refused = false;
      stray_bytes = 0;
    }
  }
  return true;
}

void VerifiedStream::SayNo(TransferFault fault, const std::string& why) {
  io_.Annotate(why + ": telling the loader not to start it");
  io_.WriteByte(kNoGoAhead);
  report_.stream.fault = fault;
}

void VerifiedStream::CheckFlash() {
  if (!report_started_) {
    const Awaited report = AwaitOneOf(io_, kCrcReportTimeout, clock_, "K");
    if (report.byte < 0) {
      report_.stream.stray_bytes = report.stray_bytes;
      if (io_.IsOpen()) return SayNo(TransferFault::NoCrc, "no CRC report after the last page");
      report_.stream.fault = TransferFault::NoCrc;
      return;
    }
  }
  std::string digits;
  while (digits.size() < kCrcDigits) {
    const std::int32_t byte = io_.ReadByte(kCrcDigitTimeout);
    if (byte < 0) break;
    digits.push_back(static_cast<char>(byte));
  }
  if (digits.size() < kCrcDigits) {
    if (io_.IsOpen()) {
      SayNo(TransferFault::NoCrc,
            "the CRC report broke off after " + std::to_string(digits.size()) + " digits");
    } else {
      report_.stream.fault = TransferFault::NoCrc;
    }
    return;
  }
  const std::optional<std::uint32_t> device = ParseHexDigits(digits);
  if (!device) return SayNo(TransferFault::CrcMismatch, "the CRC report's digits are not hex");
  report_.crc_received = true;
  report_.device_crc = *device;
  if (*device != report_.image_crc) {
    return SayNo(TransferFault::CrcMismatch, "the calculator's CRC-32 of its flash is " +
                                                 HexDigits(*device, 8) + ", the image's " +
                                                 HexDigits(report_.image_crc, 8));
  }
  io_.Annotate("the calculator's CRC-32 of its flash is the image's (" + digits + "): go-ahead");
  SendString(io_, kGoAhead + digits);
  // "D" and the same digits once more: a stray "D" on the line is no confirmation, and noise
  // ahead of the confirmation is skipped.
  const std::string confirmation = static_cast<char>(kDone) + digits;
  std::string seen;
  bool confirmed = false;
  const Deadline deadline(clock_, kDoneTimeout);
  for (Timeout wait = kDoneTimeout;
       !confirmed && wait.count() > 0 && seen.size() < confirmation.size() + kMaxStrayBytes;
       wait = deadline.Left()) {
    const std::int32_t byte = io_.ReadByte(wait);
    if (byte < 0) break;
    seen.push_back(static_cast<char>(byte));
    confirmed = seen.ends_with(confirmation);
  }
  if (!confirmed) {
    report_.stream.stray_bytes = static_cast<int>(seen.size());
    // A loader still waiting for a digit the line lost takes the "N" as a wrong one and resets
    // with the bit clear; one that reset already is back in the monitor, which ignores it.
    if (io_.IsOpen()) return SayNo(TransferFault::NoDone, "no D and the digits after the go-ahead");
    report_.stream.fault = TransferFault::NoDone;
    return;
  }
  report_.verified = true;
}

}  // namespace

VerifiedStreamReport SendVerifiedPages(TIOObject& io, std::span<const std::uint8_t> image,
                                       DownloadProgress& progress, const MonitorClock& clock) {
  VerifiedStreamReport report;
  report.stream = OpenStream(io, image.size(), {kVerifyingStart, kVerifyingStartTimeout}, progress);
  if (report.stream.fault != TransferFault::None) return report;
  const TAB padded = PadToPages(image);
  report.image_crc = Crc32(padded);
  // An empty image has no page to number: the callers turn it away before the loader runs.
  if (report.stream.pages == 0) return report;
  VerifiedStream stream(io, padded, progress, clock, report);
  if (stream.SendPages()) stream.CheckFlash();
  return report;
}

}  // namespace tilmo
