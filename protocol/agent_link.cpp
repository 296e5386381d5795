// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/agent_link.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "protocol/agent_frame.h"
#include "protocol/flash_geometry.h"
#include "protocol/hex.h"
#include "protocol/reply_wait.h"

namespace tilmo {

namespace {

// A line that keeps talking is let go by for this many bytes at the most: twice a read of the
// whole flash.
constexpr int kMaxLetGoBytes = 2 * kFlashPages * static_cast<int>(kAgentPageFrame);

bool ValidRange(int first, int count) {
  return count > 0 && first >= 0 && first + count <= kFlashPages;
}

// An answer of `size` bytes whose last two are the CRC-16 over the others.
bool CrcTailMatches(const TAB& body) {
  return body.size() >= 2 &&
         Crc16Matches(std::span(body).first(body.size() - 2), std::span(body).last(2));
}

}  // namespace

AgentLink::AgentLink(TIOObject& io, DownloadProgress& progress, MonitorClock clock)
    : io_(io), progress_(progress), clock_(std::move(clock)) {}

void AgentLink::Send(std::uint8_t command, std::span<const std::uint8_t> body) {
  io_.Write(AgentFrame(command, body));
}

TAB AgentLink::ReadUpTo(std::size_t size, Timeout first) {
  return ReadUpTo(size, first, {});
}

TAB AgentLink::ReadUpTo(std::size_t size, Timeout first,
                        const std::function<void(std::span<const std::uint8_t>)>& on_piece) {
  TAB bytes(size);
  std::size_t got = 0;
  for (Timeout wait = first; got < size && io_.IsOpen(); wait = kAgentPieceTimeout) {
    const std::size_t piece = std::min(size - got, kAgentPageFrame);
    const std::int32_t n = io_.Read(std::span(bytes).subspan(got, piece), wait);
    got += static_cast<std::size_t>(std::max(n, 0));
    if (on_piece && n > 0) on_piece(std::span(bytes).first(got));
    if (static_cast<std::size_t>(std::max(n, 0)) < piece) break;
  }
  bytes.resize(got);
  return bytes;
}

void AgentLink::LetGo() {
  std::array<std::uint8_t, 512> sink{};
  for (int total = 0; io_.IsOpen() && total < kMaxLetGoBytes;) {
    const std::int32_t n = io_.Read(sink, kAgentQuiet);
    if (n <= 0) return;
    total += n;
  }
}

void AgentLink::Flush() {
  io_.Annotate("no answer: flushing with " + std::to_string(kAgentLongestFrame) + " zero bytes");
  const std::array<std::uint8_t, kAgentLongestFrame> zeros{};
  io_.Write(zeros);
}

bool AgentLink::StillListens() {
  Flush();
  io_.Write(AgentProbeFrame());
  const Awaited got = AwaitOneOf(io_, kAgentReplyTimeout, clock_, "X");
  LetGo();
  return got.byte >= 0;
}

template <typename Valid>
AgentLink::Answer AgentLink::Ask(std::uint8_t command, std::span<const std::uint8_t> body,
                                 std::uint8_t letter, std::size_t size, Timeout first_byte,
                                 Valid valid) {
  Answer answer;
  int refusals = 0;
  int garbled = 0;
  const std::array<char, 2> wanted{static_cast<char>(letter), static_cast<char>(kAgentRefused)};
  for (int ask = 0; ask < kMaxAgentAsks && io_.IsOpen(); ++ask) {
    Send(command, body);
    const Awaited got = AwaitOneOf(io_, first_byte, clock_, std::string_view(wanted.data(), 2));
    if (got.byte < 0) {
      if (!io_.IsOpen() || !StillListens()) break;
      continue;
    }
    if (got.byte == kAgentRefused) {
      ++refusals;
      io_.Annotate(std::string("the '") + static_cast<char>(command) + "' was refused");
      LetGo();
      continue;
    }
    answer.body = ReadUpTo(size, kAgentPieceTimeout);
    if (answer.body.size() == size && valid(answer.body)) return answer;
    ++garbled;
    io_.Annotate(std::string("the answer to '") + static_cast<char>(command) +
                 "' came garbled or cut short: asking again");
    LetGo();
  }
  answer.body.clear();
  answer.fault = refusals > 0  ? TransferFault::TooManyRetries
                 : garbled > 0 ? TransferFault::Noise
                               : TransferFault::NoAck;
  return answer;
}

TransferFault AgentLink::AwaitStart() {
  const Awaited got = AwaitOneOf(io_, kAgentStartTimeout, clock_, "A");
  if (got.byte < 0 || io_.ReadByte(kAgentPieceTimeout) != '1') return TransferFault::NoStart;
  return TransferFault::None;
}

AgentSums AgentLink::PageSums(int first, int count) {
  AgentSums result;
  if (!ValidRange(first, count)) {
    result.fault = TransferFault::TooLarge;
    return result;
  }
  const auto size = static_cast<std::size_t>(count) * 4 + 2;
  const Answer answer = Ask(kAgentSums, AgentNumbers(first, count), kAgentSums, size,
                            kAgentReplyTimeout, CrcTailMatches);
  result.fault = answer.fault;
  for (std::size_t at = 0; result.fault == TransferFault::None && at + 2 < size; at += 4) {
    result.sums.push_back(ReadLe32(std::span(answer.body).subspan(at, 4)));
  }
  return result;
}

namespace {

// The page frames found in what a read brought back, wherever they lie: a lost or extra byte
// shifts the frames after it, and a frame is taken only with its page in the range and its CRC.
// Pages first + lo to first + hi - 1 are looked for; `done` marks the pages from `first` on found
// so far, and each page found is copied into `bytes` and its index added to `found`. The scan
// starts at `at` and leaves it where a frame no longer fits in the bytes so far: called again
// as more come, it goes on just as one scan of the whole would.
void TakeFrames(std::span<const std::uint8_t> stream, std::size_t& at, int first, int lo, int hi,
                std::span<std::uint8_t> bytes, std::vector<bool>& done, std::vector<int>& found) {
  while (at + kAgentPageFrame <= stream.size()) {
    const auto frame = stream.subspan(at, kAgentPageFrame);
    const int page = frame[1] | (frame[2] << 8);
    const bool whole = frame[0] == kAgentPage && page >= first + lo && page < first + hi &&
                       Crc16Matches(frame.subspan(1, 2 + kPageSize), frame.last(2));
    if (!whole) {
      ++at;
      continue;
    }
    const auto index = static_cast<std::size_t>(page - first);
    if (!done[index]) {
      const auto data = frame.subspan(3, kPageSize);
      std::ranges::copy(data, std::span(bytes).subspan(index * kPageSize, kPageSize).begin());
      done[index] = true;
      found.push_back(page - first);
    }
    at += kAgentPageFrame;
  }
}

}  // namespace

AgentRead AgentLink::ReadPages(int first, int count) {
  AgentRead result;
  if (!ValidRange(first, count)) {
    result.fault = TransferFault::TooLarge;
    return result;
  }
  TAB bytes(static_cast<std::size_t>(count) * kPageSize);
  std::vector<bool> done(static_cast<std::size_t>(count), false);
  int left = count;
  int fruitless = 0;  // asks in a row that brought no page
  int round = 0;
  while (left > 0) {
    if (fruitless >= kMaxAgentAsks || !io_.IsOpen()) {
      result.fault = io_.IsOpen() ? TransferFault::TooManyRetries : TransferFault::NoAck;
      result.failed_page =
          first + static_cast<int>(std::find(done.begin(), done.end(), false) - done.begin());
      return result;
    }
    // The first run of pages still missing: the whole range at first, then what failed.
    const auto lo = static_cast<int>(std::find(done.begin(), done.end(), false) - done.begin());
    const auto hi = static_cast<int>(std::find(done.begin() + lo, done.end(), true) - done.begin());
    if (round++ > 0) {
      result.asked_again += hi - lo;
      io_.Annotate("asking again for pages " + std::to_string(first + lo) + " to " +
                   std::to_string(first + hi - 1));
    }
    Send(kAgentRead, AgentNumbers(first + lo, hi - lo));
    const std::size_t expected = static_cast<std::size_t>(hi - lo) * kAgentPageFrame;
    // Pages are taken, and shown, as their frames come in.
    std::size_t scanned = 0;
    int found = 0;
    std::vector<int> pages;
    const auto take = [&](std::span<const std::uint8_t> so_far) {
      pages.clear();
      TakeFrames(so_far, scanned, first, lo, hi, bytes, done, pages);
      for (const int k : pages) ReportPageSent(progress_, k, count, round > 1);
      found += static_cast<int>(pages.size());
    };
    const TAB stream = ReadUpTo(expected, kAgentReplyTimeout, take);
    left -= found;
    fruitless = found > 0 ? 0 : fruitless + 1;
    if (stream.empty()) {
      if (!io_.IsOpen() || !StillListens()) {
        result.fault = TransferFault::NoAck;
        result.failed_page = first + lo;
        return result;
      }
    } else if (found < hi - lo) {
      LetGo();
    }
  }
  result.bytes = std::move(bytes);
  return result;
}

TransferFault AgentLink::Begin(int frames) {
  return Ask(kAgentBegin, AgentNumbers(frames, 0), kAgentBegin, 0, kAgentReplyTimeout,
             [](const TAB&) { return true; })
      .fault;
}

AgentCheck AgentLink::CheckAndGo(int pages, std::uint32_t image_crc) {
  AgentCheck check;
  check.image_crc = image_crc;
  if (!ValidRange(0, pages)) {
    check.fault = TransferFault::TooLarge;
    return check;
  }
  const Answer sum = Ask(kAgentCheck, AgentNumbers(0, pages), kAgentCheckSum, 4 + 2,
                         kAgentCheckTimeout, CrcTailMatches);
  if (sum.fault != TransferFault::None) {
    check.fault = TransferFault::NoCrc;
    // An agent that still listens resets with the bit as it is: clear after a write.
    if (io_.IsOpen()) End();
    return check;
  }
  check.crc_received = true;
  check.device_crc = ReadLe32(sum.body);
  check.matched = check.device_crc == image_crc;
  if (!check.matched) {
    io_.Annotate("the calculator's CRC-32 of its flash is " + HexDigits(check.device_crc, 8) +
                 ", the image's " + HexDigits(image_crc, 8) + ": no go-ahead");
    check.fault = TransferFault::CrcMismatch;
    End();
    return check;
  }
  // The bit starts the image at pages 0 to 511 only: a shorter one is verified and left there.
  if (pages < kFlashPages) {
    End();
    return check;
  }
  GoAhead(check);
  return check;
}

// The agent answers a go-ahead it takes with 'D', the CRC and 'D', and resets: no answer can be
// asked for again. Only a refusal with its sequence number (of a go-ahead that came garbled or
// never came whole) sends the go-ahead once more.
void AgentLink::GoAhead(AgentCheck& check) {
  const std::array<std::uint8_t, 4> crc{static_cast<std::uint8_t>(check.image_crc),
                                        static_cast<std::uint8_t>(check.image_crc >> 8),
                                        static_cast<std::uint8_t>(check.image_crc >> 16),
                                        static_cast<std::uint8_t>(check.image_crc >> 24)};
  check.fault = TransferFault::NoDone;
  for (int ask = 0; ask < kMaxAgentAsks && io_.IsOpen(); ++ask) {
    Send(kAgentGoAhead, crc);
    check.go_ahead = true;
    Awaited got = AwaitOneOf(io_, kAgentDoneTimeout, clock_, "DX");
    if (got.byte < 0 && io_.IsOpen()) {
      // Silence: the go-ahead lost its sync, or bytes the zeros make up, or the 'D' was lost
      // behind a reset. Zeros and a probe: an agent that still listens refuses one or both.
      Flush();
      io_.Write(AgentProbeFrame());
      got = AwaitOneOf(io_, kAgentReplyTimeout, clock_, "X");
    }
    if (got.byte == kAgentRefused) {
      const std::int32_t high = io_.ReadByte(kAgentPieceTimeout);
      if (high != kAgentDone) {
        const std::int32_t low = io_.ReadByte(kAgentPieceTimeout);
        if (AgentSequence(high, low) < 0) return;
        io_.Annotate("the go-ahead was refused: sending it again");
        LetGo();
        continue;
      }
      // A stray 'X' just ahead of the answer: no refusal has a 'D' for its number.
      got.byte = kAgentDone;
    }
    if (got.byte != kAgentDone) return;
    const TAB rest = ReadUpTo(crc.size() + 1, kAgentPieceTimeout);
    check.done = rest.size() == crc.size() + 1 &&
                 std::equal(crc.begin(), crc.end(), rest.begin()) && rest.back() == kAgentDone;
    if (check.done) check.fault = TransferFault::None;
    return;
  }
}

bool AgentLink::End() {
  const std::array<std::uint8_t, 4> zeros{};
  return Ask(kAgentEnd, zeros, kAgentEnd, 0, kAgentReplyTimeout, [](const TAB&) {
           return true;
         }).fault == TransferFault::None;
}

}  // namespace tilmo
