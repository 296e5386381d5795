// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "fuzz/agent_far_end.h"
#include "fuzz/host_images.h"
#include "fuzz/line_faults.h"
#include "fuzz/line_transcript.h"
#include "protocol/agent_read.h"
#include "protocol/agent_write.h"

namespace tilmo::fuzz {

// What the host asks of the agent.
enum class AgentOperation : std::uint8_t {
  Write,     // the pages whose sums differ
  WriteAll,  // every page of the image
  Read,      // a range of pages
  Compare,   // the image's pages against the flash's sums
};

// What the flash holds when the agent starts.
enum class FlashBefore : std::uint8_t {
  Erased,       // 0xFF throughout, the bit clear
  OlderSystem,  // a system unlike any image, started
  NearImage,    // the image, started, with every 16th page changed
  Image,        // the image padded to whole pages, started
};

// One agent exchange fuzz input. Byte 0: the operation in bits 0-1, the flash in bits 2-3 and,
// for NearImage, the first page changed in bits 4-7. Byte 1: the image (host_images.h). Bytes 2
// and 3: for a read the pages it asks for, from 2 × byte 2 + bit 7 of byte 3 (0 to 511), as many
// as bits 0-6 of byte 3 say plus one, cut at the flash's end; for a write, byte 2 if not 0 the
// page write (counted from 1) that the flash leaves undone although the agent confirms it, a
// fault no line shows and only the check of the flash finds. The rest: the line's faults, in the
// records of line_faults.h, those whose first byte has bit 4 set on the agent's bytes to the
// host, the others on the host's bytes to the agent (each list with gaps of its own). Missing
// header bytes count as zeros.
struct AgentExchangeInput {
  AgentOperation operation = AgentOperation::Write;
  FlashBefore before = FlashBefore::Erased;
  int first_changed = 0;
  std::uint8_t image = 0;
  int first = 0;
  int count = 1;
  std::vector<LineFault> to_agent;
  std::vector<LineFault> to_host;
  int lost_program = -1;  // counted from 0; -1 for none
};

AgentExchangeInput ReadAgentExchangeInput(std::span<const std::uint8_t> input);
// The input that reads back as this one; `first` must be below 512, `count` from 1 to 128 and
// `lost_program` below 255.
std::vector<std::uint8_t> EncodeAgentExchangeInput(const AgentExchangeInput& input);

// One input, run: the host's side of the exchange (protocol/agent_*) against the fake agent
// behind the faulty line, on a virtual clock.
struct AgentExchangeCase {
  AgentExchangeInput input;
  const ImageFile* image = nullptr;
  std::vector<std::uint8_t> flash_before;
  bool boot_bit_before = false;
  std::unique_ptr<AgentFarEnd> device;
  AgentWriteReport write;  // whichever the operation is
  AgentReadReport read;
  AgentCompareReport compare;
};

AgentExchangeCase RunAgentExchangeCase(ImageFiles& images, std::span<const std::uint8_t> input,
                                       LineBudget budget);

}  // namespace tilmo::fuzz
