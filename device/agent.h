// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>

namespace tilmo {

// The device agent (agent_protocol.md beside this file): uploaded to and started at
// kAgentAddress like the page loaders.
inline constexpr std::uint32_t kAgentAddress = 0x00200B40;
inline constexpr std::size_t kAgentSize = 2088;
// Code, constants, buffers and stack all lie within this many bytes from kAgentAddress.
inline constexpr std::size_t kAgentBudget = 3072;

// The device agent's bytes, built from agent.c beside this file by scripts/build_agent.sh.
extern const std::array<std::uint8_t, kAgentSize> AgentImage;

}  // namespace tilmo
