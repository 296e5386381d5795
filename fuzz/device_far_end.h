// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "fuzz/line_faults.h"
#include "fuzz/page_loader_model.h"
#include "tests/support/fake_calculator.h"
#include "tests/support/scripted_channel.h"

namespace tilmo::fuzz {

// A line fault as it struck the loader: the frame it fell in (counted as the loader counts
// them), the page that frame was for and the byte of the frame it struck.
struct StruckFault {
  LineFault fault;
  std::size_t frame = 0;
  int page = 0;
  std::size_t offset = 0;
};

// The calculator behind a faulty line. Up to the command that starts the page loader, the test
// suite's fake calculator answers as the boot monitor and its XModem receiver do; from then on
// the host's bytes go over a line with the input's faults (line_faults.h) to a model of the page
// loader, whose answers, and the line's stray bytes, come back. An emulator hangs up when the
// loader resets.
class DeviceFarEnd {
 public:
  DeviceFarEnd(std::span<const std::uint8_t> fault_records, bool hang_up_at_reset);
  DeviceFarEnd(const DeviceFarEnd&) = delete;
  DeviceFarEnd& operator=(const DeviceFarEnd&) = delete;

  // The scripted channel's responder: the bytes of one turn of the host.
  void Take(test::ScriptedChannel& far, std::span<const std::uint8_t> bytes);

  // The loader, once the host started it.
  const PageLoaderModel* Loader() const { return loader_ ? &*loader_ : nullptr; }
  const std::vector<StruckFault>& Struck() const { return struck_; }

 private:
  void StartLoader();

  test::FakeCalculator monitor_;
  std::vector<LineFault> faults_;
  bool hang_up_at_reset_;
  std::vector<std::uint8_t> recent_;  // the host's last bytes, to find the go command in
  std::optional<PageLoaderModel> loader_;
  std::optional<FaultyLine> line_;
  std::vector<StruckFault> struck_;
  test::ScriptedChannel* far_ = nullptr;  // the channel of the turn under way
};

}  // namespace tilmo::fuzz
