#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/fault.h"

namespace tilmo::sim {

// True for the faults of the wire (bytes lost, corrupted or added, a hang-up, a line that
// carries nothing but noise); false for those of the device on it.
bool IsLineFault(FaultKind kind);

// The faults of one session's line, and where the line stands in the page stream as they
// count it: the page being sent (counted by the loader's "Y" replies) and the bytes of it
// the running code took since its last reply.
class LineFaults {
 public:
  enum class Taken { Deliver, Lose, HangUp };

  explicit LineFaults(std::vector<Fault> faults = {}) : plan_(std::move(faults)) {}

  // A byte the running code takes off the line: delivered (perhaps corrupted), lost, or the
  // line hangs up instead.
  Taken Take(std::uint8_t& byte);
  // A byte the running code sends; true when the line hangs up as it goes out.
  bool HangsUpOnSend(std::uint8_t byte);
  // True when the line hangs up as the device reaches the stage.
  bool HangsUpAt(HangupStage stage);
  // The noise that goes out ahead of each answer to "N#".
  std::vector<std::uint8_t> NoiseAheadOfModeAnswer() const;
  // Set when the line answers "N#" with a noise byte this often and carries nothing else.
  std::optional<std::chrono::milliseconds> TrickleInterval() const;

  // Printable noise: never a line feed or a carriage return, never "#" or a sync byte either.
  static std::uint8_t NextNoise(std::uint32_t& seed);

 private:
  FaultPlan plan_;
  int page_ = 0;
  int offset_ = 0;
};

}  // namespace tilmo::sim
