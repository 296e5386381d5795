// SPDX-License-Identifier: GPL-2.0-or-later
// The agent link's write: frames in sequence, two on the line at once, following the agent's
// confirmations and refusals by the sequence numbers they carry.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/agent_frame.h"
#include "protocol/agent_link.h"
#include "protocol/deadline.h"
#include "protocol/reply_wait.h"

namespace tilmo {

namespace {

TAB WriteFrame(int seq, const AgentPage& page) {
  const int fill = FillValue(page.data);
  TAB body = AgentNumbers(seq, page.page);
  if (fill >= 0) {
    body.push_back(static_cast<std::uint8_t>(fill));
    body.push_back(0);
    return AgentFrame(kAgentFill, body);
  }
  body.insert(body.end(), page.data.begin(), page.data.end());
  return AgentFrame(kAgentWrite, body);
}

}  // namespace

// A letter is an answer only with a good sequence number behind it: a byte that cannot be its
// number makes the letter noise, and is read as an answer itself (a stray letter just ahead of
// a 'Y'). A letter whose number never came is returned with none.
AgentLink::SeqReply AgentLink::ReadSeqReply(Timeout timeout) {
  constexpr std::string_view kWanted = "YX";
  const Deadline deadline(clock_, timeout);
  Awaited got = AwaitOneOf(io_, timeout, clock_, kWanted);
  for (int looked = 0; got.byte >= 0 && looked < kMaxStrayBytes; ++looked) {
    const auto letter = static_cast<std::uint8_t>(got.byte);
    const std::int32_t high = io_.ReadByte(kAgentPieceTimeout);
    const std::int32_t low = IsSeqHigh(high) ? io_.ReadByte(kAgentPieceTimeout) : -1;
    const int seq = AgentSequence(high, low);
    if (seq >= 0) return {letter, seq};
    const std::int32_t next = IsSeqHigh(high) ? low : high;
    if (next < 0) return {letter, -1};
    if (kWanted.find(static_cast<char>(next)) != std::string_view::npos) {
      got.byte = next;
    } else {
      got = AwaitOneOf(io_, deadline.Left(), clock_, kWanted);
    }
  }
  return {};
}

AgentWrite AgentLink::WritePages(std::span<const AgentPage> pages) {
  AgentWrite result;
  const int n = static_cast<int>(pages.size());
  if (n == 0) return result;
  const auto fail = [&result](TransferFault fault, int seq) {
    result.fault = fault;
    result.failed_seq = seq;
    return result;
  };
  if (n > kFlashPages) return fail(TransferFault::TooLarge, 0);
  const TransferFault begun = Begin(n);
  if (begun != TransferFault::None) return fail(begun, 0);

  std::vector<int> sends(static_cast<std::size_t>(n), 0);
  int base = 0;  // the first frame not confirmed
  int next = 0;  // the next frame to send
  int silent_rounds = 0;
  int idle_replies = 0;  // answers in a row that confirmed nothing new
  bool refused = false;
  bool probed = false;  // every frame confirmed, and the probe asks the agent whether it agrees
  for (;;) {
    while (next < n && next - base < kAgentWindow) {
      int& sent = sends[static_cast<std::size_t>(next)];
      if (sent >= kMaxAgentFrameSends) {
        return fail(refused ? TransferFault::TooManyRetries : TransferFault::NoAck, next);
      }
      const AgentPage& page = pages[static_cast<std::size_t>(next)];
      const TAB frame = WriteFrame(next, page);
      if (sent == 0 && frame[2] == kAgentFill) ++result.fills;
      if (sent == 1) ++result.resent;
      io_.Write(frame);
      ReportPageSent(progress_, next, n, sent > 0);
      ++sent;
      ++next;
    }
    if (base >= n && (probed || n == kFlashPages)) {
      // Sequence numbers go to 511: an agent that took 512 frames has no number to name.
      if (n == kFlashPages) break;
    } else if (base >= n) {
      // A 'Y' may come garbled into a later one: the agent itself says that it expects no frame
      // of this write any more, by the sequence it names when it refuses the probe.
      io_.Write(AgentProbeFrame());
      probed = true;
    }
    SeqReply reply = ReadSeqReply(kAgentWriteReplyTimeout);
    if (reply.letter == 0 && io_.IsOpen()) {
      // A frame short of more bytes than its tail waits for the zeros, and refuses them; an
      // agent whose answer was lost skips them and refuses the probe. Either way the 'X' names
      // the frame it expects; a second one, when both were refused, is let go by.
      Flush();
      io_.Write(AgentProbeFrame());
      reply = ReadSeqReply(kAgentWriteReplyTimeout);
      LetGo();
    }
    if (!io_.IsOpen()) return fail(TransferFault::NoAck, std::min(base, n - 1));
    if (reply.letter == 0) {
      if (++silent_rounds >= kMaxAgentSilentRounds) {
        return fail(TransferFault::NoAck, std::min(base, n - 1));
      }
      io_.Annotate("no answer: sending from frame " + std::to_string(base) + " again");
      next = std::min(base, next);
      probed = false;
      continue;
    }
    silent_rounds = 0;
    const int before = base;
    if (reply.letter == kAgentTaken) {
      // The agent takes frames in sequence only: a 'Y' confirms every frame up to its own. One
      // below the first unconfirmed is the repeat's answer to a frame sent again; one past the
      // frames sent came garbled.
      if (reply.seq >= base && reply.seq < next) base = reply.seq + 1;
    } else if (reply.seq == n) {
      // The agent expects the frame after the last: it took every one.
      break;
    } else {
      refused = true;
      probed = false;
      if (reply.seq >= 0 && reply.seq <= next) {
        // Everything ahead of the sequence expected was taken; what was sent after it, the agent
        // dropped. A second refusal of the same frame only sends it once more.
        io_.Annotate("frame refused: the agent expects frame " + std::to_string(reply.seq));
        base = reply.seq;
        next = reply.seq;
      } else {
        io_.Annotate("frame refused, the frame expected garbled: sending frame " +
                     std::to_string(base) + " again");
        next = std::min(base, next);
      }
    }
    idle_replies = base > before ? 0 : idle_replies + 1;
    if (idle_replies > kAgentWindow * kMaxAgentFrameSends) {
      return fail(TransferFault::TooManyRetries, std::min(base, n - 1));
    }
    result.taken = std::min(base, n);
  }
  result.taken = n;
  // Frames sent again leave their repeats' answers behind: they must not meet the next command.
  if (refused || result.resent > 0) LetGo();
  return result;
}

}  // namespace tilmo
