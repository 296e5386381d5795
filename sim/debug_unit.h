// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <functional>

#include "sim/link.h"
#include "sim/session_end.h"
#include "sim/summary.h"

namespace tilmo::sim {

// The debug serial unit as the running code sees it: status (0xFFFFF214), receive holding
// (0xFFFFF218) and transmit holding (0xFFFFF21C). The receiver holds one byte.
//
// A status read with no byte held waits briefly for one instead of returning at once, so code
// that polls the status does not spin. The receive holding register itself never waits and
// never stops the core: a load from it must not be repeated.
class DebugUnit {
 public:
  static constexpr std::uint32_t kRxReady = 1u << 0;
  static constexpr std::uint32_t kTxReady = 1u << 1;

  // end(reason) ends the session: the line closed or the session stopped.
  DebugUnit(Link& link, Summary& summary, std::function<void(SessionEnd)> end);

  std::uint32_t Status();
  std::uint32_t Receive();
  void Transmit(std::uint32_t value);
  // A reset empties the receiver: a byte the code never took is gone with it.
  void Reset() { held_ = false; }
  // Anything else the code does (a flash command, say) makes the next poll answer at once.
  void Activity() { repeated_poll_ = false; }
  // Status polls so far; lets tests see that waiting code does not spin.
  std::uint64_t StatusReads() const { return status_reads_; }

 private:
  Link& link_;
  Summary& summary_;
  std::function<void(SessionEnd)> end_;
  bool held_ = false;
  std::uint8_t holding_ = 0;
  std::uint64_t status_reads_ = 0;
  bool repeated_poll_ = false;
};

}  // namespace tilmo::sim
