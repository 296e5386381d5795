// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "sim/fault.h"
#include "sim/summary.h"

namespace tilmo::sim {

inline constexpr std::uint32_t kFlashBase = 0x00100000;
inline constexpr std::size_t kFlashPageSize = 256;
inline constexpr int kDefaultFlashPages = 512;

// One access of the running code to a peripheral register.
struct BusAccess {
  bool write = false;
  std::uint32_t address = 0;
  std::uint32_t value = 0;
  bool operator==(const BusAccess&) const = default;
};

struct Options {
  int baud = 0;     // 0: instant; otherwise every byte takes 10 bit times each way
  int page_ms = 0;  // time a flash command keeps the controller busy
  // Every byte to the host reaches it this much later than it was clocked out, as behind a USB
  // serial adapter's latency timer.
  int latency_ms = 0;
  int flash_pages = kDefaultFlashPages;
  std::vector<Fault> faults;  // every session
  // Faults drawn afresh for each session, on top of `faults` (on the session's thread).
  std::function<std::vector<Fault>()> draw_faults;
  // Each session starts from an erased flash with no non-volatile bit set, as a new chip.
  bool fresh_flash = false;
  // Sees every peripheral access of the core, on the session's thread (tests, tracing).
  std::function<void(const BusAccess&)> on_peripheral_access;
  // Sees the bytes on the line: from the host (true) as they arrive, to the host as they go.
  // Called from two threads, never at the same time for the same direction.
  std::function<void(bool from_host, std::span<const std::uint8_t>)> on_line;
};

class Session;

// The calculator: its boot monitor, RAM, flash and the ARM core that runs what the host starts.
// Flash and non-volatile bits persist from one session to the next; every session starts in
// the boot monitor, as after power-on.
class VirtualCalculator {
 public:
  explicit VirtualCalculator(Options options = {});
  ~VirtualCalculator();
  VirtualCalculator(const VirtualCalculator&) = delete;
  VirtualCalculator& operator=(const VirtualCalculator&) = delete;

  // Runs one session over a connected stream (socket, socketpair end or pty master) until the
  // chip boots the new system, the peer closes or hangs up, a fault hangs up, or Stop().
  // Does not close the fd. One session at a time.
  Summary Serve(int fd);
  // From any thread: ends a running Serve promptly, and makes later ones end at once.
  void Stop();

  // The whole modelled flash from kFlashBase, erased bytes 0xFF. Not while a session runs.
  std::span<const std::uint8_t> Flash() const { return flash_; }
  // Fills the flash from its start; the rest is erased.
  void LoadFlash(std::span<const std::uint8_t> image);
  std::uint32_t NvmBits() const { return nvm_bits_; }
  // All sessions so far.
  Summary Total() const;

  const Options& options() const { return options_; }

 private:
  friend class Session;
  Options options_;
  std::vector<std::uint8_t> flash_;
  std::uint32_t nvm_bits_ = 0;
  mutable std::mutex mutex_;  // guards the fields below
  bool stopped_ = false;
  Session* running_ = nullptr;
  Summary total_;
};

}  // namespace tilmo::sim
