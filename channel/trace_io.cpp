// SPDX-License-Identifier: GPL-2.0-or-later
#include "channel/trace_io.h"

#include <cstdio>
#include <string>

#include "channel/clock.h"

namespace tilmo {

// Turns what the forwarding base reports into text lines for the sink: data as timed hex lines,
// notes and the channel's end as lines without a time. Only data lines move last_, which starts at
// construction, so the first delta counts from there.
TTraceIO::TTraceIO(std::unique_ptr<TIOObject> inner, TraceSink sink)
    : TForwardingIO(std::move(inner)), sink_(std::move(sink)), last_(PerfCounter()) {}

void TTraceIO::Annotate(std::string_view note) {
  sink_("# " + std::string(note));
  TForwardingIO::Annotate(note);
}

void TTraceIO::Passed(char direction, std::span<const std::uint8_t> bytes) {
  // An empty chunk leaves last_ alone, so the next delta still spans the whole gap.
  if (bytes.empty()) return;
  const std::int64_t now = PerfCounter();
  const double delta_ms = static_cast<double>(now - last_) * 1000.0 / PerfFrequency;
  last_ = now;
  char head[32];
  std::snprintf(head, sizeof head, "+%10.3f ms %c", delta_ms, direction);
  std::string line = head;
  line.reserve(line.size() + bytes.size() * 3);
  for (const std::uint8_t byte : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02x", byte);
    line += hex;
  }
  // A whole line at a time, so that a trace cut short never ends inside one.
  sink_(line);
}

void TTraceIO::Ended(const ChannelEndCause& inner_cause) {
  sink_("closed: " + DescribeChannelEnd(inner_cause));
}

}  // namespace tilmo
