// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/random_faults.h"

#include <algorithm>

namespace tilmo::sim {
namespace {

// A full image: the page loader takes 512 pages, uploaded in three XModem blocks.
constexpr int kLastPage = 511;
constexpr int kUploadBlocks = 3;
constexpr int kChecksumOffset = 256;
constexpr int kPageRefused = 0x58;
constexpr int kPageAccepted = 0x59;
// A frame of 268 bytes (sync, numbers, data, CRC, tail), as a code with CRC-checked frames
// sends; the exchange after the last page counts as one page more (its tail, the go-ahead).
constexpr int kFrameBytes = 268;
constexpr int kAfterLastPage = kLastPage + 1;
constexpr int kAfterLastBytes = 4 + 1 + 8;
// The host's bytes of an agent's write of a full image: an 'S' and a 'B' frame, a 'W' frame a
// page, then a 'C' and a 'G'.
constexpr int kAgentFrameBytes = 13;
constexpr int kAgentWriteFrameBytes = 269;
constexpr int kAgentWriteBytes =
    2 * kAgentFrameBytes + (kLastPage + 1) * kAgentWriteFrameBytes + 2 * kAgentFrameBytes;
// The last 'W' frame and the two after it, where a slip does the most harm.
constexpr int kAgentLastBytes = kAgentWriteFrameBytes + 2 * kAgentFrameBytes;

}  // namespace

std::uint64_t RandomFaults::NextWord() {
  // splitmix64: small, and the same everywhere, unlike the library's distributions.
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

int RandomFaults::Between(int low, int high) {
  const auto span = static_cast<std::uint64_t>(high - low) + 1;
  return low + static_cast<int>(NextWord() % span);
}

std::vector<Fault> RandomFaults::Next() {
  if (byte_forms_ && Between(0, 3) == 0) return NextByteForm();
  if (relay_forms_ && Between(0, 3) == 0) return NextRelayForm();
  if (every_form_ && Between(0, 1) == 0) return NextOfEveryForm();
  // Seven cases in twenty-four run clean; the rest spread over the forms. Pages lean towards
  // the last one, where a lost byte or a hang-up is hardest to tell from the reset.
  const auto page = [this] { return Between(0, 3) == 0 ? kLastPage : Between(0, kLastPage); };
  switch (Between(0, 23)) {
    case 0:
      return {Fault{FaultKind::SilentMonitor}};
    case 1:
      return {Fault{FaultKind::Noise, 0, 0, Between(1, 6000)}};
    case 2:
      return {Fault{FaultKind::ShortRead, 0, 0, Between(0, 3)}};
    case 3:
      return {Fault{FaultKind::NoC}};
    case 4:
      return {Fault{FaultKind::NakBlock, Between(1, kUploadBlocks), 0, Between(1, 12)}};
    case 5:
      return {Fault{FaultKind::SilentBlock, Between(1, kUploadBlocks)}};
    case 6:
      return {Fault{Between(0, 1) == 0 ? FaultKind::NakEot : FaultKind::SilentEot}};
    case 7:
      return {Fault{FaultKind::SilentAfterGo}};
    case 8:
      return {Fault{FaultKind::BadChecksum, page(), 0, Between(1, 12)}};
    case 9:
      return {Fault{FaultKind::DropByte, page(), Between(0, kChecksumOffset)}};
    case 10:
      return {Fault{FaultKind::HangupAfterPage, Between(0, kLastPage - 1)}};
    case 11:
      return {Fault{FaultKind::HangupInPage, page(), Between(0, kChecksumOffset)}};
    case 12:
      return {Fault{FaultKind::HangupAt, Between(0, static_cast<int>(HangupStage::Go))}};
    case 13: {
      // Several bytes lost in one page. After the last page the host's two probes stand in
      // for at most two lost bytes: with three or more the loader is still waiting when the
      // host has nothing more to send, which the host cannot tell from the reset.
      const int at = page();
      const int count = at == kLastPage ? 2 : Between(2, 16);
      return {Fault{FaultKind::DropByte, at, Between(0, kChecksumOffset + 1 - count), count}};
    }
    case 14: {
      // An extra byte, anywhere, with any value: the loader refuses the page and holds the
      // frame's last byte ahead of the next one, or (when the byte equals the page's checksum)
      // takes the page one byte late. The last pages, where a slip does the most harm, are
      // drawn more often.
      const int at = Between(0, 3) == 0 ? Between(kLastPage - 2, kLastPage) : page();
      return {Fault{FaultKind::ExtraByte, at, Between(0, kChecksumOffset), 1, Between(0, 0xFF)}};
    }
    case 15:
      return {Fault{FaultKind::FlipByte, page(), Between(0, kChecksumOffset), 1, Between(1, 0xFF)}};
    case 16: {
      // A stray "X", a stray "Y", or any other byte, after a page that is answered (the last
      // one never is).
      const int after = Between(0, 3) == 0 ? kLastPage - 1 : Between(0, kLastPage - 1);
      const int kind = Between(0, 2);
      const int value = kind == 0 ? kPageRefused : kind == 1 ? kPageAccepted : Between(0, 0xFF);
      return {Fault{FaultKind::StrayReply, after, 0, 1, value}};
    }
    default:
      return {};
  }
}

}  // namespace tilmo::sim

namespace tilmo::sim {

std::vector<Fault> RandomFaults::NextOfEveryForm() {
  const auto page = [this] {
    const int draw = Between(0, 7);
    return draw == 0   ? kAfterLastPage
           : draw <= 2 ? Between(kLastPage - 2, kLastPage)
                       : Between(0, kLastPage);
  };
  // The last byte a fault in page `at` may strike: after the last page the line carries only
  // the tail's four zeros, "G" and eight digits.
  const auto end = [](int at, int last) {
    return at == kAfterLastPage ? std::min(last, kAfterLastBytes - 1) : last;
  };
  switch (Between(0, 4)) {
    case 0: {
      const int at = page();
      const int count = Between(1, 12);
      return {Fault{FaultKind::DropByte, at, Between(0, end(at, kFrameBytes - count)), count}};
    }
    case 1: {
      const int at = page();
      return {Fault{FaultKind::ExtraByte, at, Between(0, end(at, kFrameBytes - 1)), 1,
                    Between(0, 0xFF)}};
    }
    case 2: {
      // Two flips of one bit in one page: an XOR check cannot see them.
      const int at = page();
      const int mask = 1 << Between(0, 7);
      const int first = Between(0, end(at, kFrameBytes - 1) - 1);
      return {
          Fault{FaultKind::FlipByte, at, first, 1, mask},
          Fault{FaultKind::FlipByte, at, Between(first + 1, end(at, kFrameBytes - 1)), 1, mask}};
    }
    case 3: {
      const int at = page();
      return {Fault{FaultKind::FlipByte, at, Between(0, end(at, kFrameBytes - 1)), 1,
                    Between(1, 0xFF)}};
    }
    default: {
      const int value = Between(0, 2) == 0 ? kPageAccepted : Between(0, 0xFF);
      return {Fault{FaultKind::StrayReply, Between(0, kLastPage), 0, 1, value}};
    }
  }
}

}  // namespace tilmo::sim

namespace tilmo::sim {

std::vector<Fault> RandomFaults::NextRelayForm() {
  // The running code's bytes: with the page loader byte k + 1 answers page k, and its last
  // answers, where a slip does the most harm, are drawn more often.
  const auto reply = [this] {
    return Between(0, 3) == 0 ? Between(kLastPage - 2, kLastPage) : Between(0, kLastPage);
  };
  switch (Between(0, 2)) {
    case 0: {
      // One flipped bit turns a "Y" into an "X" and back; any other mask makes another byte.
      const int mask = Between(0, 1) == 0 ? 0x01 : Between(1, 0xFF);
      return {Fault{FaultKind::GarbleReply, reply(), 0, 1, mask}};
    }
    case 1: {
      // Within the host's one-second wait for an answer, or past it.
      const int ms = Between(0, 1) == 0 ? Between(50, 900) : Between(1100, 3000);
      return {Fault{FaultKind::HoldReply, reply(), 0, 1, ms}};
    }
    default: {
      const int at = Between(0, 3) == 0 ? kLastPage : Between(0, kLastPage);
      return {Fault{FaultKind::CloseInPage, at, Between(0, kFrameBytes - 1)}};
    }
  }
}

}  // namespace tilmo::sim

namespace tilmo::sim {

std::vector<Fault> RandomFaults::NextByteForm() {
  const int at = Between(0, 3) == 0
                     ? Between(kAgentWriteBytes - kAgentLastBytes, kAgentWriteBytes - 1)
                     : Between(0, kAgentWriteBytes - 1);
  switch (Between(0, 4)) {
    case 0:
      return {Fault{FaultKind::FlipAt, 0, at, 1, Between(1, 0xFF)}};
    case 1:
      // As many as a frame's tail of four zeros makes up for, and more.
      return {Fault{FaultKind::DropAt, 0, at, Between(1, 8)}};
    case 2:
      return {Fault{FaultKind::ExtraAt, 0, at, 1, Between(0, 0xFF)}};
    case 3:
      return {Fault{FaultKind::HangupAtByte, 0, at}};
    default:
      return {Fault{FaultKind::CloseAt, 0, at}};
  }
}

}  // namespace tilmo::sim
