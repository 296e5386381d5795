// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/scripted_channel.h"

#include <algorithm>

namespace tilmo::test {

namespace {

// Longer than a page with its checksum and than an XModem block, so that pieces hold several.
constexpr unsigned kLongestScatteredPiece = 300;

}  // namespace

// Joins the host's writes to a scripted far end in memory. WriteSome records and holds the bytes,
// Deliver cuts them into pieces for the responder, and the answers it queues wait in input_ for
// Read. Read first delivers whatever is still held, so an answer to the last write is there in
// time. A short read moves the shared clock or, when told to, ends the connection.
ScriptedChannel::ScriptedChannel(VirtualClock& clock, Responder r, Delivery delivery, unsigned seed)
    : responder(std::move(r)), clock_(clock), delivery_(delivery), pieces_(seed) {
  OpenWithoutHandle();
}

void ScriptedChannel::Deliver(bool host_reads) {
  while (!held_.empty()) {
    std::size_t piece = held_.size();
    switch (delivery_) {
      case Delivery::AsWritten:
        break;
      case Delivery::ByteByByte:
        piece = 1;
        break;
      case Delivery::Scattered:
        if (piece_left_ == 0) piece_left_ = 1 + pieces_() % kLongestScatteredPiece;
        // A piece longer than the held bytes waits for more writes, but a read forces out what
        // there is: of a 200-byte piece with 50 held, 50 go now and 150 stay due.
        if (held_.size() < piece_left_ && !host_reads) return;
        piece = std::min(piece_left_, held_.size());
        piece_left_ -= piece;
        break;
      case Delivery::UntilRead:
        if (!host_reads) return;
        break;
    }
    // The piece is copied and taken out of held_ before the responder runs, so the responder's
    // view does not depend on held_.
    const std::vector<std::uint8_t> bytes(held_.begin(),
                                          held_.begin() + static_cast<std::ptrdiff_t>(piece));
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(piece));
    if (responder) responder(*this, bytes);
  }
}

std::int32_t ScriptedChannel::Read(std::span<std::uint8_t> buffer, Timeout timeout) {
  Deliver(true);
  if (!IsOpen() || buffer.empty()) return 0;
  const std::size_t got = std::min(buffer.size(), input_.size());
  std::copy_n(input_.begin(), got, buffer.begin());
  input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(got));
  if (got == buffer.size()) return static_cast<std::int32_t>(got);
  // Bytes already queued are still returned by the read that finds the end.
  if (hang_up_when_empty) {
    RecordEnd(ChannelEnd::HungUp);
    ReleaseHandle();
    return static_cast<std::int32_t>(got);
  }
  waits.push_back(timeout.count());
  // One tick past the deadline, so a loop that compares times sees it expire: a timeout of 100
  // adds 101, and zero or less adds 1.
  clock_.now += std::max<std::int32_t>(timeout.count(), 0) + 1;
  return static_cast<std::int32_t>(got);
}

void ScriptedChannel::Answer(std::string_view bytes) {
  input_.insert(input_.end(), bytes.begin(), bytes.end());
}

void ScriptedChannel::Answer(std::span<const std::uint8_t> bytes) {
  input_.insert(input_.end(), bytes.begin(), bytes.end());
}

std::int64_t ScriptedChannel::WriteSome(std::span<const std::uint8_t> bytes) {
  const auto first = static_cast<std::int64_t>(written.size());
  const bool carries_failing_byte =
      fail_write_at_byte >= first && fail_write_at_byte < first + std::ssize(bytes);
  if (static_cast<int>(writes.size()) == fail_write_at || carries_failing_byte) {
    // The empty entry uses up the index, so fail_write_at fails one write. written does not grow,
    // so a retry that covers fail_write_at_byte fails again.
    writes.emplace_back();
    return -1;
  }
  writes.emplace_back(bytes.begin(), bytes.end());
  written.insert(written.end(), bytes.begin(), bytes.end());
  held_.insert(held_.end(), bytes.begin(), bytes.end());
  Deliver(false);
  return static_cast<std::int64_t>(bytes.size());
}

}  // namespace tilmo::test
