// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/stoppable_io.h"

#include <algorithm>

#include "platform/stop_signals.h"

namespace tilmo::cli {

// Wraps a channel so that a stop request can end a long wait. Read and WriteSome ask StopIfAsked
// before touching the inner channel, and it closes that channel once a signal is reported.
TStoppableIO::TStoppableIO(std::unique_ptr<TIOObject> inner, StopQuery stop_requested,
                           std::function<void()> on_stop, std::int64_t* received)
    : TForwardingIO(std::move(inner)),
      stop_requested_(std::move(stop_requested)),
      on_stop_(std::move(on_stop)),
      received_(received) {}

std::int32_t TStoppableIO::Read(std::span<std::uint8_t> buffer, Timeout timeout) {
  if (!IsOpen() || buffer.empty()) return 0;
  const auto count = static_cast<std::int32_t>(buffer.size());
  std::int32_t got = 0;
  // Slices add up to the caller's limit; each inner read keeps the usual timing rule.
  Timeout left = timeout;
  while (!StopIfAsked()) {
    const Timeout slice = std::min(left, kStopCheckTimeout);
    // Continues behind the bytes already received, so a slice that brings part of the data loses
    // nothing.
    got += TForwardingIO::Read(buffer.subspan(static_cast<std::size_t>(got)), slice);
    // A limit of 250 is waited as 100, 100 and 50. Taking off at least 1 makes a zero timeout end
    // after a single read.
    left -= std::max(slice, Timeout{1});
    if (got == count || !IsOpen() || left <= Timeout::zero()) break;
  }
  if (received_) *received_ += got;
  return got;
}

std::int64_t TStoppableIO::WriteSome(std::span<const std::uint8_t> bytes) {
  if (StopIfAsked()) return -1;
  return TForwardingIO::WriteSome(bytes);
}

bool TStoppableIO::StopIfAsked() {
  const int signal = stop_requested_ ? stop_requested_() : 0;
  // A closed channel returns false, so on_stop_ does not run again.
  if (signal == 0 || !IsOpen()) return false;
  Inner().Annotate("stopped by " + platform::SignalName(signal));
  Inner().Close();
  Follow();
  if (on_stop_) on_stop_();
  return true;
}

}  // namespace tilmo::cli
