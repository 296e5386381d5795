// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "channel/forwarding_io.h"

namespace tilmo::fuzz {

// One system read or write of the host, in the order they happened. A read that got nothing
// (the far end was silent) is kept too, with no bytes.
struct LineEvent {
  bool from_host = false;
  std::vector<std::uint8_t> bytes;
  bool operator==(const LineEvent&) const = default;
};
using Transcript = std::vector<LineEvent>;

// How much work one download may take before it counts as hung: the host code must end within
// these numbers of system writes and reads, whatever the far end answers.
struct LineBudget {
  std::size_t writes = 0;
  std::size_t reads = 0;
};

// Passes everything to the far end's channel and records the exchange as the host sees it.
// Breaking the budget stops the run at once.
class TranscriptChannel final : public TForwardingIO {
 public:
  TranscriptChannel(std::unique_ptr<TIOObject> inner, Transcript& transcript, LineBudget budget)
      : TForwardingIO(std::move(inner)), transcript_(transcript), budget_(budget) {}
  ~TranscriptChannel() override { Close(); }

  std::int32_t Read(std::span<std::uint8_t> buffer, Timeout timeout) override;

 protected:
  void Passed(char direction, std::span<const std::uint8_t> bytes) override;

 private:
  Transcript& transcript_;
  LineBudget budget_;
  std::size_t writes_ = 0;
  std::size_t reads_ = 0;
};

}  // namespace tilmo::fuzz
