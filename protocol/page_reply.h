#pragma once

#include "channel/io_object.h"
#include "protocol/monitor.h"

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
// not go out while a stray byte could still be waiting in the loader. After an "X" the line is
// therefore watched until it has been quiet for kRefusalQuiet: a "Y" or "X" in that time means
// the host and the loader disagree about which page is on the line.
inline constexpr Timeout kRefusalQuiet{128};
struct AfterRefusal {
  enum class Kind { Quiet, Answered, Noisy };
  Kind kind = Kind::Quiet;
  int stray_bytes = 0;
};
AfterRefusal AwaitQuietAfterRefusal(TIOObject& io, const MonitorClock& clock);

}  // namespace tilmo
