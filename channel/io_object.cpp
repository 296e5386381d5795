// SPDX-License-Identifier: GPL-2.0-or-later
#include "channel/io_object.h"

#include <array>
#include <cerrno>

#include "channel/clock.h"
#include "channel/os_error.h"
#include "channel/read_deadline.h"

namespace tilmo {

bool TIOObject::IsOpen() const {
  return handle_.Valid();
}

void TIOObject::Write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    if (!IsOpen()) return;
    // A WriteSome that fails without a system call, as on a handle only shown, then records 0 and
    // not an older error.
    errno = 0;
    const std::int64_t written = WriteSome(bytes);
    // A write that reports no progress would loop for ever: treat it as a failure.
    if (written <= 0) {
      // Comes before Close(), whose own ClosedByHost would otherwise be kept as the first cause.
      RecordEnd(ChannelEnd::WriteFailed, written < 0 ? errno : 0);
      Close();
      return;
    }
    // After 4 of 10 bytes went out, the next round offers the remaining 6.
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
}

void TIOObject::WriteByte(std::uint8_t value) {
  Write(std::span(&value, 1));
}

std::int32_t TIOObject::ReadByte(Timeout timeout) {
  std::uint8_t value = 0;
  return Read(std::span(&value, 1), timeout) == 1 ? value : -1;
}

void TIOObject::Close() {
  if (Handle() == 0) return;
  // Set before the drain: an open handle with this cause is how a forwarding channel's Read
  // recognises the drain.
  RecordEnd(ChannelEnd::ClosedByHost);
  std::array<std::uint8_t, kDrainChunk> scratch{};
  ReadDeadline limit(kDrainLimit, PerfFrequency);
  limit.Start(PerfCounter());
  // A byte every 40 ms keeps each read above zero, so only the limit ends this loop. A read that
  // fails may already have released the handle; the release below then does nothing more.
  while (Read(scratch, kDrainTimeout) != 0 && !limit.Passed(PerfCounter())) {
  }
  ReleaseHandle();
}

void TIOObject::CloseDrained() {
  if (Handle() == 0) return;
  RecordEnd(ChannelEnd::ClosedByHost);
  ReleaseHandle();
}

void TIOObject::RecordEnd(ChannelEnd end, int error) {
  if (end_cause_.end == ChannelEnd::Open) end_cause_ = {end, error};
}

std::string DescribeChannelEnd(const ChannelEndCause& cause) {
  const auto with_error = [&](const std::string& text) {
    // A write that made no progress carries 0, so its text gets no brackets.
    if (cause.error == 0) return text;
    return text + " (" + OsErrorText(cause.error) + ")";
  };
  switch (cause.end) {
    case ChannelEnd::Open:
      return "the connection is open";
    case ChannelEnd::ClosedByHost:
      return "the connection was closed";
    case ChannelEnd::HungUp:
      return "the other end hung up";
    case ChannelEnd::ReadFailed:
      return with_error("the connection went away");
    case ChannelEnd::WriteFailed:
      return with_error("a write to the connection failed");
  }
  return {};
}

std::int64_t TIOObject::WriteSome(std::span<const std::uint8_t> bytes) {
  // A handle the channel only shows is no place to write to.
  return handle_.Owned() ? OsWrite(handle_.Get(), bytes) : -1;
}

void TIOObject::ReleaseHandle() {
  // OnRelease runs while the handle is still valid, so a kind can use it for its last work. Once
  // the handle is gone the hook is skipped, which keeps a repeated release from running it twice.
  if (IsOpen()) OnRelease();
  handle_.Reset();
}

void SendString(TIOObject& io, std::string_view text) {
  io.Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace tilmo
