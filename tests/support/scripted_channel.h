// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "channel/io_object.h"

namespace tilmo::test {

// A counter that only moves when a read would wait: timeouts cost no real time.
struct VirtualClock {
  static constexpr std::int64_t kTicksPerSecond = 1024;  // one tick per timeout unit
  std::int64_t now = 0;
};

// How the host's bytes reach the far end. A line keeps no write boundaries: a far end that
// parses the stream answers the same however its bytes are cut into pieces.
enum class Delivery {
  AsWritten,   // each system write as one piece
  ByteByByte,  // one byte at a time
  Scattered,   // pieces of seeded random length, cut across write boundaries
  UntilRead,   // everything written since the host last read, as one piece
};

// An in-memory channel that plays the far end. The responder gets the host's bytes in the
// pieces the delivery cuts, and may queue answers; whatever the delivery, every byte written
// has reached it before the host's next read. Reads take queued bytes and, when short, advance
// the virtual clock past their deadline instead of waiting.
class ScriptedChannel final : public TIOObject {
 public:
  using Responder = std::function<void(ScriptedChannel&, std::span<const std::uint8_t>)>;

  explicit ScriptedChannel(VirtualClock& clock, Responder responder = {},
                           Delivery delivery = Delivery::AsWritten, unsigned seed = 1);
  ~ScriptedChannel() override { Close(); }

  bool Open(const std::string& name) override { return !name.empty() && IsOpen(); }
  bool HangUpEndsSession() const override { return hang_up_ends_session; }
  std::int32_t Read(std::span<std::uint8_t> buffer, Timeout timeout) override;

  // Far end: queue bytes for the host to read.
  void Answer(std::string_view bytes);
  void Answer(std::span<const std::uint8_t> bytes);
  void Answer(std::uint8_t byte) { Answer(std::span(&byte, 1)); }
  void Annotate(std::string_view note) override { notes.emplace_back(note); }
  // Bytes the far end sent that the host has not read yet.
  std::size_t Unread() const { return input_.size() + held_.size(); }

  // Everything the host wrote, and each system write on its own.
  std::string WrittenText() const { return {written.begin(), written.end()}; }
  std::vector<std::uint8_t> written;
  std::vector<std::vector<std::uint8_t>> writes;
  // The timeouts of the reads that came back short (they would have waited), in 1/1024 s.
  std::vector<std::int32_t> waits;

  Responder responder;
  int fail_write_at = -1;  // the index of the system write that fails
  // The system write that would carry this byte of the stream (counted from 0) fails.
  std::int64_t fail_write_at_byte = -1;
  bool hang_up_when_empty = false;  // an empty queue reads as the far end hanging up
  bool hang_up_ends_session = false;
  std::vector<std::string> notes;  // what the host annotated, as a trace would show it
  int releases = 0;

 protected:
  std::int64_t WriteSome(std::span<const std::uint8_t> bytes) override;
  void OnRelease() override { ++releases; }

 private:
  // Hands held bytes to the responder in the delivery's pieces; all of them when the host is
  // about to read.
  void Deliver(bool host_reads);

  VirtualClock& clock_;
  std::deque<std::uint8_t> input_;
  Delivery delivery_;
  std::minstd_rand pieces_;
  std::vector<std::uint8_t> held_;
  std::size_t piece_left_ = 0;  // bytes still to come in the scattered piece under way
};

}  // namespace tilmo::test
