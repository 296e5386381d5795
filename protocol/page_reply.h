// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <span>

#include "channel/io_object.h"
#include "protocol/monitor.h"
#include "protocol/reply_wait.h"

namespace tilmo {

inline constexpr std::int32_t kPageAccepted = 'Y';
inline constexpr std::int32_t kPageRefused = 'X';

// What came back where the loader's answer to a page was due. The loader sends nothing but
// "Y" and "X"; any other byte is line noise, which must neither refuse nor accept a page.
struct PageReply {
  enum class Kind { Accepted, Refused, Silence };
  Kind kind = Kind::Silence;
  int stray_bytes = 0;  // noise read before the answer (or the silence)
};

// Reads until "Y" or "X" arrives or `timeout` has passed since the call, skipping noise.
PageReply ReadPageReply(TIOObject& io, Timeout timeout, const MonitorClock& clock);

// A loader that refused a page sends nothing more until the page comes again, and the page must
// not go out while a stray byte could still be waiting in the loader; one that took the last
// page of a short image sends nothing more at all. After such an answer the line is therefore
// watched until it has been quiet for kRefusalQuiet: a "Y" or "X" in that time means the host
// and the loader disagree about which page is on the line.
inline constexpr Timeout kRefusalQuiet{128};
struct AfterAnswer {
  enum class Kind { Quiet, Answered, Noisy };
  Kind kind = Kind::Quiet;
  int stray_bytes = 0;
};
AfterAnswer AwaitQuietAfterAnswer(TIOObject& io, const MonitorClock& clock);

// A loader that took an extra byte from the line refuses the page and keeps the frame's last
// byte (its checksum) as the first of the next frame; the XOR check would then take the page's
// next copy shifted by one byte. So before a refused page goes again, the host sends a filler
// that no frame the loader can close with it passes (realign_filler.h): a loader ahead or behind
// closes a frame with it and refuses it at once; one in step waits for the completion byte,
// which closes a frame it refuses too. Either way the loader then waits for a whole page, and
// the host knows which it was.
inline constexpr Timeout kRealignReplyTimeout{256};
enum class Realignment {
  Aligned,   // the loader held nothing and refused the filler: the page may go again
  OneAhead,  // the loader was out of step (mostly a byte ahead): a page may have been taken shifted
  Answered,  // a "Y" to the filler, which no loader in step can send
  Silent,    // no refusal of the filler
};
struct RealignResult {
  Realignment kind = Realignment::Silent;
  int stray_bytes = 0;
};
// `page` and `checksum`: the frame just refused, which goes again.
RealignResult RealignAfterRefusal(TIOObject& io, std::span<const std::uint8_t> page,
                                  std::uint8_t checksum, const MonitorClock& clock);

}  // namespace tilmo
