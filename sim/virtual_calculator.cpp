// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/virtual_calculator.h"

#include <algorithm>
#include <stdexcept>

#include "sim/cksum.h"
#include "sim/session.h"

namespace tilmo::sim {

// Owns the flash and non-volatile bits that outlive a session, and runs one session at a time over
// the caller's descriptor. Serve prepares flash and faults, registers the session under the mutex
// so that Stop can reach it from another thread, runs it with the mutex released, then folds its
// summary into the total.
VirtualCalculator::VirtualCalculator(Options options)
    : options_(std::move(options)),
      flash_(static_cast<std::size_t>(std::max(options_.flash_pages, 1)) * kFlashPageSize, 0xFF) {}

VirtualCalculator::~VirtualCalculator() = default;

void VirtualCalculator::LoadFlash(std::span<const std::uint8_t> image) {
  std::fill(flash_.begin(), flash_.end(), 0xFF);
  std::copy_n(image.begin(), std::min(image.size(), flash_.size()), flash_.begin());
}

Summary VirtualCalculator::Serve(int fd) {
  if (options_.fresh_flash) {
    std::fill(flash_.begin(), flash_.end(), 0xFF);
    nvm_bits_ = 0;
  }
  std::vector<Fault> faults = options_.faults;
  if (options_.draw_faults) {
    const std::vector<Fault> drawn = options_.draw_faults();
    faults.insert(faults.end(), drawn.begin(), drawn.end());
  }
  Session session(*this, fd, std::move(faults));
  {
    std::lock_guard lock(mutex_);
    if (running_ != nullptr) throw std::logic_error("one session at a time");
    running_ = &session;
    // A Stop that came before the registration found running_ null and could only set the flag, so
    // it is passed on here.
    if (stopped_) session.Stop();
  }
  Summary summary = session.Run();
  summary.flash_cksum = PosixCksum(flash_);
  std::lock_guard lock(mutex_);
  running_ = nullptr;
  total_.Add(summary);
  return summary;
}

void VirtualCalculator::Stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  if (running_ != nullptr) running_->Stop();
}

Summary VirtualCalculator::Total() const {
  std::lock_guard lock(mutex_);
  Summary total = total_;
  // Taken from the calculator's present state, not from the folded summaries.
  total.nvm_bits = nvm_bits_;
  return total;
}

}  // namespace tilmo::sim
