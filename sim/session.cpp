// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/session.h"

#include <chrono>
#include <future>
#include <memory>
#include <optional>

#include "sim/arm_core.h"
#include "sim/boot_monitor.h"
#include "sim/line_faults.h"
#include "sim/timer_slack.h"
#include "sim/virtual_calculator.h"

namespace tilmo::sim {
namespace {

SimClock::duration ByteTime(int baud) {
  if (baud <= 0) return {};
  // Start bit, eight data bits, stop bit.
  return std::chrono::duration_cast<SimClock::duration>(std::chrono::duration<double>(10.0 / baud));
}

bool IsDeviceFault(FaultKind kind) {
  return !IsLineFault(kind);
}

std::vector<Fault> Only(const std::vector<Fault>& faults, bool (*keep)(FaultKind)) {
  std::vector<Fault> chosen;
  for (const Fault& fault : faults) {
    if (keep(fault.kind)) chosen.push_back(fault);
  }
  return chosen;
}

}  // namespace

Session::Session(VirtualCalculator& calculator, int fd, const std::vector<Fault>& faults)
    : calculator_(calculator),
      faults_(Only(faults, IsDeviceFault)),
      link_(
          fd, ByteTime(calculator.options_.baud),
          std::chrono::milliseconds(calculator.options_.latency_ms),
          [this] { chip_->End(SessionEnd::Closed); }, calculator.options_.on_line,
          Only(faults, IsLineFault), [this](SessionEnd end) { chip_->End(end); }) {
  chip_ = std::make_unique<Chip>(calculator.flash_, calculator.nvm_bits_, link_, summary_,
                                 std::chrono::milliseconds(calculator.options_.page_ms),
                                 calculator.options_.on_peripheral_access);
  for (const Fault& fault : faults) summary_.faults.push_back(FaultText(fault));
  link_.Start();
}

Session::~Session() {
  link_.Join();
}

void Session::Stop() {
  link_.Stop();
  chip_->End(SessionEnd::Stopped);
}

Summary Session::Run() {
  const ExactTimers exact_timers;
  summary_.sessions = 1;
  BootMonitor monitor(link_, *chip_, faults_, summary_);
  for (;;) {
    // Setting up a core costs the emulator some milliseconds: that is done while the monitor
    // talks, so that the uploaded code starts as soon as the go command is in.
    std::future<std::unique_ptr<ArmCore>> next_core =
        std::async(std::launch::async, [this] { return std::make_unique<ArmCore>(*chip_); });
    const std::optional<std::uint32_t> go = monitor.Run();
    if (!go) break;
    if (faults_.Has(FaultKind::SilentAfterGo)) {
      // Nothing runs: the line stays silent until the host gives up.
      std::uint8_t ignored = 0;
      for (;;) {
        const auto wait = link_.Input().Next(SimClock::now() + std::chrono::seconds(1), ignored);
        if (wait == ByteQueue::Wait::Closed) chip_->End(SessionEnd::Closed);
        if (wait == ByteQueue::Wait::Stopped) chip_->End(SessionEnd::Stopped);
        if (wait == ByteQueue::Wait::Closed || wait == ByteQueue::Wait::Stopped) break;
      }
      break;
    }
    link_.CodeStarts();
    const std::string error = next_core.get()->Run(*go);
    if (!error.empty()) {
      summary_.core_error = error;
      // A crashed chip says nothing more; the session lasts until the host lets go.
      std::uint8_t ignored = 0;
      for (;;) {
        const auto wait = link_.Input().Next(SimClock::now() + std::chrono::seconds(1), ignored);
        if (wait == ByteQueue::Wait::Closed) chip_->End(SessionEnd::Closed);
        if (wait == ByteQueue::Wait::Stopped) chip_->End(SessionEnd::Stopped);
        if (chip_->EndReason() != SessionEnd::None) break;
      }
      break;
    }
    if (chip_->EndReason() != SessionEnd::Reboot) break;
    chip_->ClearEnd();  // reset without the boot bit: back to the monitor
  }
  link_.Drain();
  link_.Join();
  const SessionEnd end = chip_->EndReason();
  summary_.ended_by = end == SessionEnd::None ? SessionEnd::Error : end;
  summary_.nvm_bits = calculator_.nvm_bits_;
  return summary_;
}

}  // namespace tilmo::sim
