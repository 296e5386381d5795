// SPDX-License-Identifier: GPL-2.0-or-later
#include "fuzz/line_transcript.h"

#include <string>

#include "fuzz/fuzz_check.h"

namespace tilmo::fuzz {

// Logs the line as the host sees it and aborts the run at the first read or write beyond the
// budget. Read counts a call before forwarding it, and only on an open channel with room in the
// buffer; Passed counts the writes and records both directions.
std::int32_t TranscriptChannel::Read(std::span<std::uint8_t> buffer, Timeout timeout) {
  if (IsOpen() && !buffer.empty()) {
    Require(++reads_ <= budget_.reads,
            "the host read more than " + std::to_string(budget_.reads) + " times");
  }
  return TForwardingIO::Read(buffer, timeout);
}

void TranscriptChannel::Passed(char direction, std::span<const std::uint8_t> bytes) {
  const bool from_host = direction == '>';
  if (from_host) {
    Require(++writes_ <= budget_.writes,
            "the host wrote more than " + std::to_string(budget_.writes) + " times");
  }
  transcript_.push_back({from_host, {bytes.begin(), bytes.end()}});
}

}  // namespace tilmo::fuzz
