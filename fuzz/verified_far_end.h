// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/line_faults.h"
#include "tests/support/fake_calculator.h"
#include "tests/support/fake_verifying_loader.h"
#include "tests/support/scripted_channel.h"

namespace tilmo::fuzz {

// A line fault as it struck the verifying loader: the loader's run (1 for the first start), the
// byte of the host's stream to that run, and the replies the run had sent before it.
struct VerifiedStrike {
  LineFault fault;
  int run = 0;
  std::size_t stream_byte = 0;
  int replies = 0;
};

// The calculator behind a faulty line, with the verifying loader. The test suite's fake
// calculator answers as the boot monitor and its XModem receiver do, and its go command starts
// the test suite's fake of the verifying loader (fake_verifying_loader.h, held to the real one
// by fuzz_verifying_loader_model_test). While that loader runs, the host's bytes reach it over
// a line with the input's faults (line_faults.h; positions count only these bytes, across its
// runs), and the line's stray bytes come back with its answers. A loader that resets leaves the
// boot monitor answering again, unless it set the boot bit: then the new system runs, takes
// nothing, and an emulator hangs up.
class VerifiedFarEnd {
 public:
  VerifiedFarEnd(std::span<const std::uint8_t> fault_records,
                 std::span<const std::uint8_t> old_flash, bool hang_up_at_start);
  VerifiedFarEnd(const VerifiedFarEnd&) = delete;
  VerifiedFarEnd& operator=(const VerifiedFarEnd&) = delete;

  // The scripted channel's responder: the bytes of one turn of the host.
  void Take(test::ScriptedChannel& far, std::span<const std::uint8_t> bytes);

  const test::FakeVerifyingLoader& Loader() const { return loader_; }
  const std::vector<VerifiedStrike>& Struck() const { return struck_; }

 private:
  bool LoaderRuns() const { return loader_.starts > 0 && !loader_.reset; }
  // One byte as the chip receives it, whatever runs there.
  void Receive(std::uint8_t byte);

  test::FakeVerifyingLoader loader_;
  test::FakeCalculator calculator_;
  test::ScriptedChannel::Responder chip_;
  FaultyLine line_;
  bool hang_up_at_start_;
  bool system_runs_ = false;
  std::vector<VerifiedStrike> struck_;
  test::ScriptedChannel* far_ = nullptr;  // the channel of the turn under way
};

}  // namespace tilmo::fuzz
