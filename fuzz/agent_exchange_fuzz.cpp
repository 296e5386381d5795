// SPDX-License-Identifier: GPL-2.0-or-later
// The host's side of the exchange with the device agent (a write, a read, a comparison) against
// the fake agent behind a line with faults both ways: it must end within a bounded amount of line
// work, a success must be what the agent's flash holds, bit 1 may be set only over the image the
// agent checked (or as it was, when no write began), and one fault of the host's bytes alone must
// not end the exchange.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz/agent_exchange_case.h"
#include "fuzz/agent_exchange_check.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/host_download_run.h"

namespace {

using tilmo::fuzz::AgentStrike;

std::string Faults(std::span<const AgentStrike> struck) {
  static constexpr const char* kToAgent[] = {"flip", "extra byte", "lost byte", "stray byte back"};
  static constexpr const char* kToHost[] = {"flip", "extra byte", "lost byte", "hang-up"};
  if (struck.empty()) return "no line faults";
  std::string text = "line faults:";
  for (const AgentStrike& s : struck.first(std::min<std::size_t>(struck.size(), 8))) {
    const int kind = static_cast<int>(s.fault.kind);
    text += std::string(" ") + (s.to_host ? kToHost[kind] : kToAgent[kind]) + " " +
            std::to_string(s.fault.value) + " at " + (s.to_host ? "agent" : "host") + " byte " +
            std::to_string(s.fault.at) + ";";
  }
  if (struck.size() > 8) text += " and " + std::to_string(struck.size() - 8) + " more";
  return text;
}

// What the operation reported.
tilmo::TransferFault Outcome(const tilmo::fuzz::AgentExchangeCase& run) {
  switch (run.input.operation) {
    case tilmo::fuzz::AgentOperation::Read:
      return run.read.fault;
    case tilmo::fuzz::AgentOperation::Compare:
      return run.compare.fault;
    default:
      return run.write.fault;
  }
}

// One fault of the host's bytes, with the flash sound: every frame can go again, so the exchange
// must still succeed. (On the agent's bytes a garbled "A1" or 'D' is not asked for again.)
bool OneFaultToAgent(const tilmo::fuzz::AgentExchangeCase& run) {
  const std::size_t bytes = run.image->bytes.size();
  return run.input.to_agent.size() == 1 && run.input.to_host.empty() &&
         run.input.lost_program < 0 && bytes > 0 && bytes <= 512 * 256;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tilmo::fuzz;
  const auto input = std::span(data, size);
  const AgentExchangeCase run = RunAgentExchangeCase(ProcessImages(), input, InputBudget(size));
  const AgentFlashBefore before{run.flash_before, run.boot_bit_before};
  const tilmo::test::FakeAgent& agent = run.device->Agent();
  std::string problem;
  switch (run.input.operation) {
    case AgentOperation::Write:
    case AgentOperation::WriteAll:
      problem = CheckAgentWrite(run.image->bytes, before, run.write, agent);
      break;
    case AgentOperation::Read:
      problem = CheckAgentRead(before, run.input.first, run.input.count, run.read, agent);
      break;
    case AgentOperation::Compare:
      problem = CheckAgentCompare(run.image->bytes, before, run.compare, agent);
      break;
  }
  Require(problem.empty(), problem + "; " + Faults(run.device->Struck()));
  const tilmo::TransferFault fault = Outcome(run);
  Require(fault == tilmo::TransferFault::None || !OneFaultToAgent(run),
          "one fault of the host's bytes ended the exchange with fault " +
              std::to_string(static_cast<int>(fault)) + "; " + Faults(run.device->Struck()));
  return 0;
}
