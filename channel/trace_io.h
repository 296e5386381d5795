// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "channel/forwarding_io.h"

namespace tilmo {

// Where a trace goes: one call per whole line, given without its line feed.
using TraceSink = std::function<void(std::string_view line)>;

// A channel that passes everything to another and logs every byte both ways for support: one
// line per system read or write, with the time since the previous line, the direction
// ("> " host to device, "< " device to host) and the bytes in hex; notes as "# note", and the
// end of the inner channel with its cause as "closed: ...".
class TTraceIO final : public TForwardingIO {
 public:
  TTraceIO(std::unique_ptr<TIOObject> inner, TraceSink sink);
  ~TTraceIO() override { Close(); }

  void Annotate(std::string_view note) override;

 protected:
  bool WatchesDrain() const override { return true; }
  void Passed(char direction, std::span<const std::uint8_t> bytes) override;
  void Ended(const ChannelEndCause& inner_cause) override;

 private:
  TraceSink sink_;
  std::int64_t last_ = 0;
};

}  // namespace tilmo
