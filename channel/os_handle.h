// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <utility>

namespace tilmo {

// Operating-system handle of an open device or socket. 0 and all bits set mean "none".
using THandle = std::intptr_t;
inline constexpr THandle kInvalidHandle = -1;

// One write to a device or socket: the count written, or -1 on failure. Never raises SIGPIPE
// and never waits longer than a few seconds on a peer that stopped reading.
std::int64_t OsWrite(THandle handle, std::span<const std::uint8_t> bytes);
void OsCloseHandle(THandle handle);

// Holds one handle and gives it back to the system when it goes, so that no way out of a
// channel can leak it. An unowned handle is only shown, never given back: a wrapper shows its
// inner channel's, a fake a token of its own.
class OsHandle {
 public:
  OsHandle() = default;
  explicit OsHandle(THandle owned) : value_(owned), owned_(true) {}
  static OsHandle Unowned(THandle shown) {
    OsHandle handle(shown);
    handle.owned_ = false;
    return handle;
  }
  OsHandle(OsHandle&& other) noexcept
      : value_(std::exchange(other.value_, 0)), owned_(std::exchange(other.owned_, false)) {}
  OsHandle& operator=(OsHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      value_ = std::exchange(other.value_, 0);
      owned_ = std::exchange(other.owned_, false);
    }
    return *this;
  }
  ~OsHandle() { Reset(); }

  THandle Get() const { return value_; }
  bool Valid() const { return value_ != 0 && value_ != kInvalidHandle; }
  bool Owned() const { return owned_ && Valid(); }
  // Gives an owned handle back to the system; none afterwards.
  void Reset() {
    if (Owned()) OsCloseHandle(value_);
    value_ = 0;
    owned_ = false;
  }

 private:
  THandle value_ = 0;
  bool owned_ = false;
};

}  // namespace tilmo
