// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "protocol/agent_read.h"
#include "protocol/agent_write.h"
#include "tests/support/fake_agent.h"

namespace tilmo::fuzz {

// What the flash and its bit 1 held when the agent started.
struct AgentFlashBefore {
  std::span<const std::uint8_t> flash;
  bool boot_bit = false;
};

// The checks of an exchange with the agent, against the fake agent's flash and bit alone: they
// know nothing of the host code. Each is empty when the exchange's end holds, otherwise says
// what is wrong.

// A success must be the image, padded with zeros to whole pages, in the flash (verified, unless
// the image is empty), nothing written beyond it, and the bit set exactly for a full image given
// the go-ahead. Whatever the outcome, the bit may be set only as it was before, when no write
// began, or over the whole padded image that the agent checked; the report's "started" only then.
std::string CheckAgentWrite(std::span<const std::uint8_t> image, AgentFlashBefore before,
                            const AgentWriteReport& report, const test::FakeAgent& agent);

// A success must bring back exactly the flash's pages asked for; any outcome leaves the flash
// and the bit as they were.
std::string CheckAgentRead(AgentFlashBefore before, int first, int count,
                           const AgentReadReport& report, const test::FakeAgent& agent);

// A success must name exactly the pages of the padded image that the flash holds otherwise; any
// outcome leaves the flash and the bit as they were.
std::string CheckAgentCompare(std::span<const std::uint8_t> image, AgentFlashBefore before,
                              const AgentCompareReport& report, const test::FakeAgent& agent);

}  // namespace tilmo::fuzz
