// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>

#include "sim/link.h"

namespace tilmo::sim::fuzz {

// The calculator's end of a line whose host has written everything and closed its side: the
// bytes wait in the input queue from the start, so every wait of the calculator ends as soon
// as it has taken them all, with no time-outs. What the calculator sends is counted on a thread
// of its own, so that no send ever blocks.
class ClosedHostLine {
 public:
  explicit ClosedHostLine(std::span<const std::uint8_t> host_bytes);
  ~ClosedHostLine();
  ClosedHostLine(const ClosedHostLine&) = delete;
  ClosedHostLine& operator=(const ClosedHostLine&) = delete;

  Link& Calculator() { return *link_; }
  // Ends the line; the number of bytes the calculator sent.
  std::size_t Finish();

 private:
  int host_fd_ = -1;
  int device_fd_ = -1;
  std::unique_ptr<Link> link_;
  std::thread counter_;
  std::size_t sent_ = 0;
};

}  // namespace tilmo::sim::fuzz
