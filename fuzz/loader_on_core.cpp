// SPDX-License-Identifier: GPL-2.0-or-later
#include "fuzz/loader_on_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "tests/sim/wire.h"

namespace tilmo::fuzz {

namespace {

using Bytes = std::vector<std::uint8_t>;
// Runs a real loader on the simulated core and compares how it left the calculator with what the
// model predicts. RunLoaderOnCore gathers answers, flash and summary into a LoaderEnd;
// ExpectSameEnd takes two of these and checks all but the answers.
constexpr int kFlashPages = 512;

}  // namespace

LoaderEnd RunLoaderOnCore(std::span<const std::uint8_t> loader, std::uint8_t first_byte,
                          std::span<const std::uint8_t> old_flash,
                          std::span<const std::uint8_t> line, std::size_t expected_answers) {
  using namespace std::chrono_literals;
  sim::VirtualCalculator calculator;
  calculator.LoadFlash(old_flash);
  sim::test::Wire wire(calculator);
  EXPECT_EQ(wire.UploadAndGo(loader), "");
  EXPECT_EQ(wire.Receive(1), Bytes({first_byte}));
  wire.Send(line);
  LoaderEnd end;
  end.answers = wire.ReceiveWhileServing(expected_answers, 20s);
  // Listens on past the expected count, so that a loader which says too much shows up as extra
  // bytes in `answers`.
  const Bytes more = wire.ReceiveFor(100ms);
  end.answers.insert(end.answers.end(), more.begin(), more.end());
  // A loader that started the new system ended the session itself; one that waits for bytes,
  // or a boot monitor it reset into, is stopped.
  if (!wire.WaitForEnd(10ms)) calculator.Stop();
  const sim::Summary summary = wire.Finish();
  const auto flash = calculator.Flash();
  // Read once the session is over, and cut to the first 512 * 256 = 131072 bytes.
  end.flash.assign(flash.begin(), flash.begin() + kFlashPages * 256);
  end.programmed = summary.pages_programmed;
  end.boot_bit = (calculator.NvmBits() & 0x2) != 0;
  end.reset = summary.reset_seen;
  return end;
}

void ExpectSameEnd(const LoaderEnd& model, const LoaderEnd& core) {
  EXPECT_EQ(model.programmed, core.programmed);
  EXPECT_EQ(model.boot_bit, core.boot_bit);
  EXPECT_EQ(model.reset, core.reset);
  // Stays -1 while the pages agree; the loop ends at the first that differs. Both flashes must
  // hold all 512 pages, as std::equal checks no bounds.
  int differs = -1;
  for (int k = 0; k < kFlashPages && differs < 0; ++k) {
    const auto at = static_cast<std::ptrdiff_t>(k * 256);
    if (!std::equal(model.flash.begin() + at, model.flash.begin() + at + 256,
                    core.flash.begin() + at)) {
      differs = k;
    }
  }
  EXPECT_EQ(differs, -1) << "the first page where the flashes differ";
}

}  // namespace tilmo::fuzz
