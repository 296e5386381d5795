// SPDX-License-Identifier: GPL-2.0-or-later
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
// count it: the page being sent (counted by the loader's "Y" replies) and the bytes the running
// code took since its last reply. An extra byte counts where the code takes it, and the host's
// bytes behind it one later: after a frame that an extra byte filled, the host's last byte is
// the first of the code's next frame, as the loader sees it. Lost bytes count where they were
// lost. The code's own bytes are counted too, from 0 in the session; pages and replies go by
// what the code sent, not by what the line made of it. The host's bytes are numbered apart,
// from 0 at the code's start and whatever it answers: a lost byte takes its number, an extra
// byte none (the host's byte it stands before keeps its own).
class LineFaults {
 public:
  enum class Taken { Deliver, Lose, HangUp };
  // What goes with a byte the running code sends.
  struct Sent {
    bool hang_up = false;               // the line hangs up as it goes out
    std::optional<std::uint8_t> stray;  // a byte of the line's own that follows it to the host
    std::uint8_t mask = 0;              // XORed into the byte on its way to the host
    std::chrono::milliseconds hold{0};  // how much later than it would the byte reaches the host
  };

  explicit LineFaults(std::vector<Fault> faults = {}) : plan_(std::move(faults)) {}

  // A host's byte that an extra byte put back: true, with the byte, when one waits. It is
  // taken before anything else off the line and goes through Take like any other.
  bool TakeHeld(std::uint8_t& byte);
  // A byte the running code takes off the line: delivered (perhaps corrupted, or an extra byte
  // in its place while it waits its turn), lost, or the line hangs up instead.
  Taken Take(std::uint8_t& byte);
  // A byte the running code sends.
  Sent Send(std::uint8_t byte);
  // True when some byte of the running code's is to be held back on its way.
  bool HoldsReplies() const;
  // True when the calculator closes the line as the running code asks for its next byte.
  bool ClosesNow();
  // The go command started code: the host's bytes count from 0 again.
  void CodeStarts();
  // True when the line hangs up as the device reaches the stage.
  bool HangsUpAt(HangupStage stage);
  // True when the line hangs up as the device takes its flash read `read` (from 0).
  bool HangsUpAtFlashRead(int read);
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
  int sent_ = 0;  // the bytes the running code sent
  int host_ = 0;  // the number of the host's next byte that the running code takes
  std::optional<std::uint8_t> held_;
};

}  // namespace tilmo::sim
