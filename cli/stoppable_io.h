// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "channel/forwarding_io.h"

namespace tilmo::cli {

// Longest single wait of a read: how late a stop request may be seen.
inline constexpr Timeout kStopCheckTimeout{100};

// The download's channel as the client hands it over: a stop request (Ctrl-C, SIGTERM) ends it
// within a fraction of a second. Reads wait in slices of at most kStopCheckTimeout and look at
// the request between them, as do writes; once it is seen, the channel notes it in the trace,
// closes, and the download unwinds as after a lost line.
class TStoppableIO final : public TForwardingIO {
 public:
  // The signal that asked to stop, or 0.
  using StopQuery = std::function<int()>;

  // `on_stop` runs once, when the channel closes for a stop request. `received`, where given,
  // counts the bytes read, so that the caller can tell silence from an answer it did not expect.
  TStoppableIO(std::unique_ptr<TIOObject> inner, StopQuery stop_requested,
               std::function<void()> on_stop = {}, std::int64_t* received = nullptr);
  ~TStoppableIO() override { Close(); }

  std::int32_t Read(std::span<std::uint8_t> buffer, Timeout timeout) override;

 protected:
  std::int64_t WriteSome(std::span<const std::uint8_t> bytes) override;

 private:
  // Closes the channel when a stop was asked for; true then.
  bool StopIfAsked();

  StopQuery stop_requested_;
  std::function<void()> on_stop_;
  std::int64_t* received_;
};

}  // namespace tilmo::cli
