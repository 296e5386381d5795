// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "channel/io_object.h"
#include "protocol/download_outcome.h"
#include "protocol/monitor.h"
#include "protocol/progress.h"
#include "protocol/tab.h"

namespace tilmo {

// "A1" after the go command: the agent runs, and speaks this version of the exchange.
inline constexpr Timeout kAgentStartTimeout{1024};
// The first byte of an answer to a command: the agent answers at once, but for the CRC-32s of a
// 'S' over every page (some 0.15 s at 48 MHz); a second leaves room for a slow clock.
inline constexpr Timeout kAgentReplyTimeout{1024};
// Each further piece of an answer, at most one read's page frame long: 261 bytes take 0.27 s at
// 9600 Bd, so a second means the line stopped.
inline constexpr Timeout kAgentPieceTimeout{1024};
// The 'K' of a check: a CRC-32 over 128 KiB of flash read back takes the agent some 7.3 million
// cycles, 0.15 s at 48 MHz; this covers a chip from about 1.5 MHz up.
inline constexpr Timeout kAgentCheckTimeout{5 * 1024};
// The 'D' after a go-ahead: the bit's command and a wait for the flash's ready bit, then six
// bytes.
inline constexpr Timeout kAgentDoneTimeout{2 * 1024};
// A 'Y' or 'X' for a write frame: the frame ahead of it on the line, 0.28 s at 9600 Bd, and a
// page's programming, a few milliseconds.
inline constexpr Timeout kAgentWriteReplyTimeout{1024};
// Before a command goes again, the rest of a garbled answer is let go by until the line has been
// this quiet: the agent sends its answers without a pause.
inline constexpr Timeout kAgentQuiet{128};
// A command asked this many times without a good answer ends the exchange; a write frame sent
// this many times without its 'Y' too.
inline constexpr int kMaxAgentAsks = 5;
inline constexpr int kMaxAgentFrameSends = 10;
// A write frame, and the zeros and the probe after it, all unanswered this many times in a row:
// the agent is gone.
inline constexpr int kMaxAgentSilentRounds = 2;
// Write frames on the line before the host reads the first one's 'Y': the agent receives the
// next while the flash programs the last, into a second buffer.
inline constexpr int kAgentWindow = 2;

// The CRC-32 of each page of a range, as the flash holds it.
struct AgentSums {
  TransferFault fault = TransferFault::None;
  std::vector<std::uint32_t> sums;
};

// The pages of a range, every page's frame CRC-checked.
struct AgentRead {
  TransferFault fault = TransferFault::None;
  TAB bytes;            // every page of the range, when fault is None
  int asked_again = 0;  // pages asked for again after a frame that failed or never came
  int failed_page = -1;
};

// A page to program and its 256 bytes.
struct AgentPage {
  int page = 0;
  std::span<const std::uint8_t> data;
};

struct AgentWrite {
  TransferFault fault = TransferFault::None;
  int taken = 0;   // frames the agent confirmed, in sequence order
  int resent = 0;  // frames sent more than once
  int fills = 0;   // pages that went as a fill
  int failed_seq = -1;
};

struct AgentCheck {
  TransferFault fault = TransferFault::None;
  std::uint32_t image_crc = 0;
  std::uint32_t device_crc = 0;  // when crc_received
  bool crc_received = false;
  bool matched = false;   // the two agree: the flash holds the image's pages
  bool go_ahead = false;  // the 'G' went out (a check over the whole flash that matched)
  bool done = false;      // the 'D', the CRC and the 'D' came back: bit 1 is set
};

// The host's side of the device agent's exchange, over a channel on which the agent was started.
// Every call is bounded in time, prints nothing and throws nothing; a call that fails says why.
class AgentLink {
 public:
  AgentLink(TIOObject& io, DownloadProgress& progress, MonitorClock clock = {});

  // "A1", noise ahead of it skipped.
  TransferFault AwaitStart();
  // The CRC-32 of each page from `first` on, in one answer whose CRC-16 held.
  AgentSums PageSums(int first, int count);
  // The pages from `first` on, streamed back to back; pages whose frame failed or never came are
  // asked for again, a run at a time. The sink hears of each page as it is taken (page k of
  // count; resend when it came on asking again).
  AgentRead ReadPages(int first, int count);
  // 'B' and the pages' frames, in sequence, two on the line at once; a page of one repeated byte
  // goes as a fill. The sink hears of each frame sent (frame k of the pages' count). Done when
  // the agent names the frame after the last (asked by the probe; a write of 512 frames, whose
  // next number has no encoding, when the last 'Y' came).
  AgentWrite WritePages(std::span<const AgentPage> pages);
  // 'C' over pages 0 to pages - 1 and the comparison; on a match over the whole flash the
  // go-ahead, whose 'D' ends the session; otherwise 'E' ends it, the bit as it is.
  AgentCheck CheckAndGo(int pages, std::uint32_t image_crc);
  // 'B' for no frames: bit 1 cleared and nothing written, so that the reset after 'E' comes back
  // in the boot monitor whatever the flash holds.
  TransferFault ClearBootBit() { return Begin(0); }
  // 'E': the agent answers and resets, the bit as it is. Whether the answer came.
  bool End();

 private:
  struct Answer {
    TransferFault fault = TransferFault::None;
    TAB body;  // the bytes after the letter, CRC included
  };
  // Sends the command until its answer (the letter, then `size` bytes) comes whole and checks
  // by `valid`; refusals and garbled answers ask again, a silence only when the probe is
  // refused.
  template <typename Valid>
  Answer Ask(std::uint8_t command, std::span<const std::uint8_t> body, std::uint8_t letter,
             std::size_t size, Timeout first_byte, Valid valid);
  void Send(std::uint8_t command, std::span<const std::uint8_t> body);
  // 'B' for `frames` write frames to come.
  TransferFault Begin(int frames);
  // 'G' with the CRC-32 both sides agree on, and its 'D'.
  void GoAhead(AgentCheck& check);
  // Reads up to `size` bytes in pieces, each within kAgentPieceTimeout (the first within
  // `first`); fewer when the line stopped.
  TAB ReadUpTo(std::size_t size, Timeout first);
  // The same, with `on_piece` told of all that came so far after each piece, so that a long
  // answer is taken in as it comes.
  TAB ReadUpTo(std::size_t size, Timeout first,
               const std::function<void(std::span<const std::uint8_t>)>& on_piece);
  // Lets the rest of an answer go by: reads until the line is quiet.
  void LetGo();
  // Zeros that complete a frame the agent still waits for, which it then refuses.
  void Flush();
  // After a silence: zeros, then the probe, which only a running agent refuses (a frame short
  // of a few bytes is refused too). Whether an 'X' came; the line is quiet again either way.
  bool StillListens();
  // A 'Y' or 'X' with its sequence: noise and letters without a good number skipped.
  struct SeqReply {
    std::uint8_t letter = 0;  // 0: none came in time
    int seq = -1;
  };
  SeqReply ReadSeqReply(Timeout timeout);

  TIOObject& io_;
  DownloadProgress& progress_;
  MonitorClock clock_;
};

}  // namespace tilmo
