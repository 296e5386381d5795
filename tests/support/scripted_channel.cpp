#include "tests/support/scripted_channel.h"

#include <algorithm>

namespace tilmo::test {

ScriptedChannel::ScriptedChannel(VirtualClock& clock, Responder r)
    : responder(std::move(r)), clock_(clock) {
  OpenWithoutHandle();
}

std::int32_t ScriptedChannel::Read(std::span<std::uint8_t> buffer, std::int32_t timeout) {
  if (!IsOpen() || buffer.empty()) return 0;
  const std::size_t got = std::min(buffer.size(), input_.size());
  std::copy_n(input_.begin(), got, buffer.begin());
  input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(got));
  if (got == buffer.size()) return static_cast<std::int32_t>(got);
  if (hang_up_when_empty) {
    RecordEnd(ChannelEnd::HungUp);
    ReleaseHandle();
    return static_cast<std::int32_t>(got);
  }
  waits.push_back(timeout);
  clock_.now += std::max<std::int32_t>(timeout, 0) + 1;
  return static_cast<std::int32_t>(got);
}

void ScriptedChannel::Answer(std::string_view bytes) {
  input_.insert(input_.end(), bytes.begin(), bytes.end());
}

void ScriptedChannel::Answer(std::span<const std::uint8_t> bytes) {
  input_.insert(input_.end(), bytes.begin(), bytes.end());
}

std::int64_t ScriptedChannel::WriteSome(std::span<const std::uint8_t> bytes) {
  if (static_cast<int>(writes.size()) == fail_write_at) {
    writes.emplace_back();
    return -1;
  }
  writes.emplace_back(bytes.begin(), bytes.end());
  written.insert(written.end(), bytes.begin(), bytes.end());
  if (responder) responder(*this, bytes);
  return static_cast<std::int64_t>(bytes.size());
}

}  // namespace tilmo::test
