// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/line_faults.h"
#include "tests/support/fake_agent.h"
#include "tests/support/scripted_channel.h"

namespace tilmo::fuzz {

// A line fault as it struck the exchange with the agent: on the host's bytes to the agent, or on
// the agent's bytes back.
struct AgentStrike {
  bool to_host = false;
  LineFault fault;
};

// The test suite's fake agent (fake_agent.h) behind a line with faults both ways, in the records
// of line_faults.h. On the host's bytes (positions count them from the agent's start) the faults
// are as that header says; a stray byte goes back after the agent's answer to the byte it
// follows. On the agent's bytes ("A1" the first two, stray bytes included) a flip garbles a byte,
// an extra byte arrives ahead of one, a lost byte never arrives, and a stray one stands for the
// line going away behind that byte: nothing after it arrives either way, and the host's channel
// hangs up once it has read what came.
class AgentFarEnd {
 public:
  AgentFarEnd(std::vector<LineFault> to_agent, std::vector<LineFault> to_host);
  AgentFarEnd(const AgentFarEnd&) = delete;
  AgentFarEnd& operator=(const AgentFarEnd&) = delete;

  // The go command started the agent: its "A1" goes out.
  void Start(test::ScriptedChannel& far);
  // The scripted channel's responder: the bytes of one turn of the host.
  void Take(test::ScriptedChannel& far, std::span<const std::uint8_t> bytes);

  test::FakeAgent& Agent() { return agent_; }
  const test::FakeAgent& Agent() const { return agent_; }
  const std::vector<AgentStrike>& Struck() const { return struck_; }

 private:
  // Sends what the agent answered over the line back, byte by byte.
  void PassAnswers(test::ScriptedChannel& far);

  test::FakeAgent agent_;
  // The agent answers into this channel; its bytes then cross the line back to the host.
  test::VirtualClock agent_clock_;
  test::ScriptedChannel agent_side_{agent_clock_};
  FaultyLine to_agent_;
  FaultyLine to_host_;
  bool gone_ = false;
  std::vector<AgentStrike> struck_;
  test::ScriptedChannel* far_ = nullptr;  // the host's channel, in the turn under way
};

}  // namespace tilmo::fuzz
