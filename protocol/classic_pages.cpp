// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/classic_pages.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "protocol/hex.h"
#include "protocol/last_page_probe.h"
#include "protocol/padded_image.h"
#include "protocol/page_reply.h"
#include "protocol/stream_start.h"

namespace tilmo {

namespace {

constexpr LoaderStart kStart{'C', kReplyTimeout};
// Half a second of silence after a full image's last page passes before the first probe goes
// out, long after a loader that took the page has programmed it and reset. Each
// probe's answer then gets as long as a page's: an answer held up on the way (a relay, a busy
// adapter) must still arrive while it is awaited, and is never taken for the reset.
constexpr Timeout kLastPageSilence{kReplyTimeout.count() / 2};
constexpr Timeout kProbeReplyTimeout = kReplyTimeout;
// How long the last page's checksum waits on an emulator's pipe for a close that would show
// the emulator gone before its calculator could take the page.
constexpr Timeout kChecksumHold{128};

std::string HexByte(std::uint8_t value) {
  return "0x" + HexDigits(value, 2);
}

// How the silence after the last page of a full image ended.
enum class FinalSilence { Reset, Unconfirmed, Refused, Failed };

// A channel that closed while the last reply was awaited: the normal end only where the far
// end hangs up at a reset (an emulator), and only after the whole page went out.
FinalSilence ClosedAfterLastPage(const TIOObject& io) {
  const ChannelEndCause& cause = io.EndCause();
  return cause.end == ChannelEnd::HungUp && io.HangUpEndsSession() ? FinalSilence::Reset
                                                                   : FinalSilence::Failed;
}

// One probe and the wait for its answer: any answer means the loader was still waiting.
std::optional<FinalSilence> Probe(TIOObject& io, std::uint8_t probe) {
  io.WriteByte(probe);
  if (!io.IsOpen()) return FinalSilence::Failed;
  if (io.ReadByte(kProbeReplyTimeout) >= 0) {
    io.Annotate("the loader was still waiting for bytes of the last page: sending it again");
    return FinalSilence::Refused;
  }
  if (!io.IsOpen()) return ClosedAfterLastPage(io);
  return std::nullopt;
}

// Tells a loader that reset after the last page from one still waiting for one or two of its
// bytes (see last_page_probe.h). Three or more lost bytes leave the loader waiting after both
// probes, and read as a reset.
FinalSilence AfterLastPageSilence(TIOObject& io, std::span<const std::uint8_t> page,
                                  std::uint8_t checksum) {
  if (!io.IsOpen()) return ClosedAfterLastPage(io);
  const std::optional<std::uint8_t> first = ProbeByteFor(page, checksum);
  if (!first) {
    io.Annotate("no reply to the last page; no probe: the page holds every byte value");
    return FinalSilence::Unconfirmed;
  }
  io.Annotate("no reply to the last page; probing with " + HexByte(*first));
  if (const std::optional<FinalSilence> answer = Probe(io, *first)) return *answer;
  const std::optional<std::uint8_t> second = SecondProbeByteFor(page, checksum, *first);
  if (!second) {
    io.Annotate("no second probe: a byte for two lost bytes of this page could match");
    return FinalSilence::Unconfirmed;
  }
  io.Annotate("no reply to the probe; probing with " + HexByte(*second));
  if (const std::optional<FinalSilence> answer = Probe(io, *second)) return *answer;
  return FinalSilence::Reset;
}

// What came back for one send of a page, and whether the page went out whole: one that did not
// was not taken, whatever follows.
struct SentFrame {
  PageReply reply;
  bool whole = false;
};

// A page and its checksum leave in one write: one system call a page, and the line sees the
// same 257 bytes.
SentFrame SendFrame(TIOObject& io, std::span<const std::uint8_t> frame, bool last_of_full_image,
                    const MonitorClock& clock) {
  io.Write(frame);
  const bool whole = io.IsOpen();
  return {ReadPageReply(io, last_of_full_image ? kLastPageSilence : kReplyTimeout, clock), whole};
}

// An emulator closes its pipe at the calculator's reset, and that close ends a full image as the
// loader's silence does on a serial line. An emulator that dies with the last page part-read
// closes the same way, so the checksum is held back a moment: a close before it went out cannot
// be the reset. A loader ahead of the host answers the page in that moment instead.
SentFrame SendLastPageToEmulator(TIOObject& io, std::span<const std::uint8_t> frame,
                                 const MonitorClock& clock) {
  io.Write(frame.first(kPageSize));
  const PageReply early = ReadPageReply(io, kChecksumHold, clock);
  if (early.kind != PageReply::Kind::Silence || !io.IsOpen()) return {early, false};
  io.WriteByte(frame[kPageSize]);
  const bool whole = io.IsOpen();
  SentFrame sent{ReadPageReply(io, kLastPageSilence, clock), whole};
  sent.reply.stray_bytes += early.stray_bytes;
  return sent;
}

// Follows one page's sends from the loader's answers: the first send's refusals in a row.
class LostStepWatch {
 public:
  // A page's first send was refused; true when the run says the loader lost step.
  bool RefusedFirst() { return ++run_ >= kLostStepRun; }
  void TakenFirst() { run_ = 0; }

 private:
  int run_ = 0;
};

// A refused send may have been a page the loader took, its "Y" garbled into "X" on the line:
// the loader then counts one page more than the host for each. No answer to page `page` may
// therefore be the loader's silence after what it counted as its 512th page.
bool MayHaveRestarted(std::size_t page, int refused_sends) {
  const auto pages_left = static_cast<int>(kFlashPages) - 1 - static_cast<int>(page);
  return pages_left >= 1 && pages_left <= refused_sends;
}

}  // namespace

std::uint8_t PageChecksum(std::span<const std::uint8_t> page) {
  std::uint8_t sum = 0;
  for (const std::uint8_t byte : page) sum ^= byte;
  return sum;
}

ClassicStreamReport SendClassicPages(TIOObject& io, std::span<const std::uint8_t> image,
                                     DownloadProgress& progress, const MonitorClock& clock) {
  ClassicStreamReport report;
  StreamReport& stream = report.stream;
  stream = OpenStream(io, image.size(), kStart, progress);
  if (stream.fault != TransferFault::None) return report;
  const TAB padded = PadToPages(image);
  const auto pages = static_cast<std::size_t>(stream.pages);
  const auto fail = [&report](TransferFault fault, std::size_t page, int stray_bytes = 0) {
    report.stream.Fail(fault, static_cast<int>(page), stray_bytes);
    return report;
  };

  std::array<std::uint8_t, kPageSize + 1> frame{};
  const auto page = std::span(frame).first<kPageSize>();
  LostStepWatch watch;
  int refused_sends = 0;
  const auto no_answer = [&](std::size_t i, int stray_bytes) {
    report.may_have_restarted = MayHaveRestarted(i, refused_sends);
    return fail(stray_bytes > 0 ? TransferFault::Noise : TransferFault::NoAck, i, stray_bytes);
  };
  for (std::size_t i = 0; i < pages; ++i) {
    const auto source = std::span(padded).subspan(i * kPageSize, kPageSize);
    std::copy(source.begin(), source.end(), page.begin());
    const std::uint8_t checksum = PageChecksum(page);
    frame[kPageSize] = checksum;
    const bool last_of_full_image =
        i + 1 == pages && pages == static_cast<std::size_t>(kFlashPages);
    for (int sends = 1;; ++sends) {
      ReportPageSent(progress, static_cast<int>(i), stream.pages, sends > 1);
      const SentFrame sent = last_of_full_image && io.HangUpEndsSession()
                                 ? SendLastPageToEmulator(io, frame, clock)
                                 : SendFrame(io, frame, last_of_full_image, clock);
      PageReply reply = sent.reply;
      if (last_of_full_image && reply.kind == PageReply::Kind::Accepted) {
        // The loader never answers the 512th page it programs: it counted fewer than the host.
        return fail(TransferFault::OutOfStep, i);
      }
      if (reply.kind == PageReply::Kind::Silence && last_of_full_image && sent.whole) {
        // Only a full image ends in silence: the loader resets instead of answering its last
        // page. Noise on the line in that time is no answer either.
        switch (AfterLastPageSilence(io, page, checksum)) {
          case FinalSilence::Unconfirmed:
            report.last_page_confirmed = false;
            [[fallthrough]];
          case FinalSilence::Reset:
            stream.confirmed = stream.pages;
            return report;
          case FinalSilence::Refused:
            reply.kind = PageReply::Kind::Refused;
            break;
          case FinalSilence::Failed:
            break;
        }
      }
      if (reply.kind == PageReply::Kind::Accepted) {
        if (sends == 1) watch.TakenFirst();
        // No page follows the last of a short image to show that this "Y" was the loader's: a
        // stray "Y" just ahead of its "X" would end the stream with the page refused. The
        // loader, still waiting for pages, sends nothing more, so the line must stay quiet.
        if (i + 1 == pages && !last_of_full_image &&
            AwaitQuietAfterAnswer(io, clock).kind == AfterAnswer::Kind::Answered) {
          return fail(TransferFault::TwoAnswers, i);
        }
        break;
      }
      if (reply.kind == PageReply::Kind::Silence) return no_answer(i, reply.stray_bytes);
      ++refused_sends;
      // Whatever follows a refusal of a full image's last page could pass the loader's check
      // with one noise byte of the wrong value in front of it, and the loader would then start
      // what it holds: the stream stops with the boot bit clear instead.
      if (last_of_full_image) return fail(TransferFault::LastPageRefused, i);
      if (sends == 1 && watch.RefusedFirst()) return fail(TransferFault::LostStep, i);
      if (sends >= kMaxPageSends) return fail(TransferFault::TooManyRetries, i);
      const AfterAnswer after = AwaitQuietAfterAnswer(io, clock);
      switch (after.kind) {
        case AfterAnswer::Kind::Quiet:
          break;
        case AfterAnswer::Kind::Answered:
          return fail(TransferFault::TwoAnswers, i);
        case AfterAnswer::Kind::Noisy:
          return fail(TransferFault::Noise, i, after.stray_bytes);
      }
      // A loader one byte ahead may have taken an earlier page shifted, when its frame happened
      // to pass the XOR check: the stream stops before the loader can get the last page.
      const RealignResult realigned = RealignAfterRefusal(io, page, checksum, clock);
      switch (realigned.kind) {
        case Realignment::Aligned:
          break;
        case Realignment::OneAhead:
          return fail(TransferFault::LostStep, i);
        case Realignment::Answered:
          return fail(TransferFault::TwoAnswers, i);
        case Realignment::Silent:
          return no_answer(i, realigned.stray_bytes);
      }
    }
    stream.confirmed = static_cast<int>(i + 1);
  }
  return report;
}

}  // namespace tilmo
