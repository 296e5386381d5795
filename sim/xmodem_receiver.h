// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "sim/fault.h"
#include "sim/link.h"

namespace tilmo::sim {

enum class ReceiveResult { Done, Failed, Ended };

// The boot monitor's XModem-CRC receiver: asks with "C", takes 128-byte blocks with block
// number, its complement and CRC-16, answers ACK or NAK, takes a repeated block again without
// storing it twice, cancels on a block out of sequence, and acknowledges EOT. Ended: the line
// closed, hung up or the session stopped.
ReceiveResult ReceiveXModem(Link& link, FaultPlan& faults, std::uint32_t length,
                            std::vector<std::uint8_t>& data);

}  // namespace tilmo::sim
