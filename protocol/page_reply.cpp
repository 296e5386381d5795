// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/page_reply.h"

#include "protocol/deadline.h"
#include "protocol/flash_geometry.h"
#include "protocol/realign_filler.h"

namespace tilmo {

// Sorts what the loader sends back after a page, and steers it back into step after a refusal.
// Single answers come through AwaitOneOf, whose byte stays -1 on silence and so leaves the reply's
// default Silence standing. The quiet check reads the line directly, while realigning writes
// filler and judges the loader by when it answers.
PageReply ReadPageReply(TIOObject& io, Timeout timeout, const MonitorClock& clock) {
  const Awaited got = AwaitOneOf(io, timeout, clock, "YX");
  PageReply reply;
  reply.stray_bytes = got.stray_bytes;
  if (got.byte == kPageAccepted) reply.kind = PageReply::Kind::Accepted;
  if (got.byte == kPageRefused) reply.kind = PageReply::Kind::Refused;
  return reply;
}

AfterAnswer AwaitQuietAfterAnswer(TIOObject& io, const MonitorClock& clock) {
  const Deadline limit(clock, kReplyTimeout);
  AfterAnswer after;
  // Each stray byte starts a new wait of kRefusalQuiet, so only the deadline or the byte cap ends
  // a line that keeps chattering.
  for (; after.stray_bytes < kMaxStrayBytes && !limit.Passed(); ++after.stray_bytes) {
    const std::int32_t byte = io.ReadByte(kRefusalQuiet);
    if (byte < 0) return after;
    if (byte == kPageAccepted || byte == kPageRefused) {
      after.kind = AfterAnswer::Kind::Answered;
      return after;
    }
  }
  after.kind = AfterAnswer::Kind::Noisy;
  return after;
}

RealignResult RealignAfterRefusal(TIOObject& io, std::span<const std::uint8_t> page,
                                  std::uint8_t checksum, const MonitorClock& clock) {
  const RealignFiller filler = RealignFillerFor(page, checksum);
  io.Annotate("a page was refused: realigning the loader with 256 filler bytes");
  io.Write(filler.bytes);
  RealignResult result;
  const PageReply first = ReadPageReply(io, kRealignReplyTimeout, clock);
  result.stray_bytes = first.stray_bytes;
  // A refusal before the completion byte is read as a frame closed inside the filler, so the
  // loader's count was off.
  if (first.kind == PageReply::Kind::Refused) {
    result.kind = Realignment::OneAhead;
    return result;
  }
  if (first.kind == PageReply::Kind::Accepted) {
    result.kind = Realignment::Answered;
    return result;
  }
  // Sent only after silence: a loader that had already answered would keep this byte as the start
  // of its next frame.
  io.WriteByte(filler.completion);
  const PageReply second = ReadPageReply(io, kRealignReplyTimeout, clock);
  result.stray_bytes += second.stray_bytes;
  switch (second.kind) {
    case PageReply::Kind::Refused:
      result.kind = Realignment::Aligned;
      break;
    case PageReply::Kind::Accepted:
      result.kind = Realignment::Answered;
      break;
    case PageReply::Kind::Silence:
      result.kind = Realignment::Silent;
      break;
  }
  return result;
}

}  // namespace tilmo
