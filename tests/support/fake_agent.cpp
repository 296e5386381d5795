// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/fake_agent.h"

#include <algorithm>

#include "tests/support/reference_crc.h"

namespace tilmo::test {

namespace {

constexpr int kPageBytes = 256;

// The body that follows each command letter; 0 for a letter that is no command.
std::size_t BodySize(std::uint8_t command) {
  switch (command) {
    case 'S':
    case 'R':
    case 'B':
    case 'C':
    case 'G':
    case 'E':
      return 4;
    // A write body is two words, the sequence number and the page number, then the 256 bytes of
    // the page. With the CRC-16 behind it, 262 bytes follow the letter.
    case 'W':
      return 4 + kPageBytes;
    // The same two words, then the fill byte. The sixth byte counts for the CRC but is not read.
    case 'F':
      return 6;
    default:
      return 0;
  }
}

// Low byte first. Nothing checks the bounds here: callers rely on each known command having a body
// of at least four bytes.
int Word(std::span<const std::uint8_t> bytes, std::size_t at) {
  return bytes[at] | (bytes[at + 1] << 8);
}

void PutCrc16(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> covered) {
  // Computed before anything is appended, because `covered` may be a view into `out` itself and a
  // push_back can move that storage.
  const std::uint16_t crc = ReferenceCrc16(covered);
  out.push_back(static_cast<std::uint8_t>(crc >> 8));
  out.push_back(static_cast<std::uint8_t>(crc & 0xFF));
}

void PutCrc32(std::vector<std::uint8_t>& out, std::uint32_t crc) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>(crc >> shift));
}

// Two characters carry five bits each in the low digit and the rest in the high one: 300 = 9 * 32
// + 12 gives '9' and 0x6C.
void PutSeq(std::vector<std::uint8_t>& out, int seq) {
  out.push_back(static_cast<std::uint8_t>('0' + seq / 32));
  out.push_back(static_cast<std::uint8_t>(0x60 + seq % 32));
}

bool InRange(int first, int count) {
  return count > 0 && first >= 0 && first + count <= FakeAgent::kPages;
}

}  // namespace

void FakeAgent::Start(ScriptedChannel& far) {
  state_ = State::Seek;
  writing_ = false;
  expected_ = 0;
  // Enough to void an earlier check: four digits from a 'G' can't equal an empty vector, whatever
  // last_check_whole_ still says. Flash, boot bit and counters carry over between sessions.
  last_check_.clear();
  reset = false;
  position_ = 0;
  replies_ = 0;
  far.Answer("A1");
}

void FakeAgent::Take(ScriptedChannel& far, std::uint8_t byte) {
  // Positions count the bytes as the host sent them, so lost ones count and the inserted one
  // doesn't. A lost byte returns before the insertion and the flip are looked at.
  const std::int64_t at = position_++;
  if (gone_) return;
  if (at >= lose_at && at < lose_at + lose_count) return;
  if (at == extra_at) Receive(far, extra_byte);
  if (at == flip_at) byte ^= flip_mask;
  Receive(far, byte);
}

void FakeAgent::Receive(ScriptedChannel& far, std::uint8_t byte) {
  switch (state_) {
    case State::Seek:
      if (byte == 0xA5) state_ = State::SeekSecond;
      return;
    case State::SeekSecond:
      // A repeated 0xA5 may itself be the start of the sync, so A5 A5 5A still opens a frame.
      state_ = byte == 0x5A ? State::Command : byte == 0xA5 ? State::SeekSecond : State::Seek;
      return;
    case State::Command:
      command_ = byte;
      body_size_ = BodySize(byte);
      body_.clear();
      state_ = State::Body;
      // A letter that is no command is refused as a frame with a wrong CRC.
      if (body_size_ == 0) Refuse(far);
      return;
    case State::Body:
      body_.push_back(byte);
      if (body_.size() == body_size_ + 2) FrameDone(far);
      return;
    case State::Reset:
      return;
  }
}

void FakeAgent::FrameDone(ScriptedChannel& far) {
  // Set before the command is handled, so that 'G' and 'E' can replace it with Reset, after which
  // input is ignored.
  state_ = State::Seek;
  // The CRC covers the letter and the body, not the sync. The fill value survives only in the
  // first byte; the copy overwrites the rest.
  std::vector<std::uint8_t> covered(body_size_ + 1, command_);
  std::copy_n(body_.begin(), body_size_, covered.begin() + 1);
  const std::uint16_t crc = ReferenceCrc16(covered);
  if (body_[body_size_] != (crc >> 8) || body_[body_size_ + 1] != (crc & 0xFF)) {
    return Refuse(far);
  }
  const auto body = std::span(body_).first(body_size_);
  const int first = Word(body, 0);
  const int count = Word(body, 2);
  switch (command_) {
    case 'S':
    case 'R':
    case 'C':
      if (!InRange(first, count)) return Refuse(far);
      commands.push_back(static_cast<char>(command_));
      return Serve(far, first, count);
    case 'B':
      // For 'B' the first word is the number of frames to come, from 1 to kPages.
      if (!InRange(0, first)) return Refuse(far);
      commands.push_back('B');
      // A second 'B' in the same session restarts the sequence but neither clears the bit nor
      // counts a clear again.
      if (!writing_) {
        boot_bit = false;
        ++bit_clears;
      }
      writing_ = true;
      frames_to_come_ = first;
      expected_ = 0;
      return Reply(far, {'B'});
    case 'W':
    case 'F': {
      // For writes `first` holds the sequence number and `count` the page, which must lie inside
      // the flash.
      if (!writing_ || count >= kPages) return Refuse(far);
      commands.push_back(static_cast<char>(command_));
      std::vector<std::uint8_t> data(kPageBytes, body[4]);
      if (command_ == 'W') data.assign(body.begin() + 4, body.end());
      return Write(far, first, count, data);
    }
    case 'G': {
      commands.push_back('G');
      state_ = State::Reset;
      reset = true;
      // The bit is set only if the latest 'C' covered the whole flash and the host returns its
      // four CRC bytes unchanged. Otherwise the agent resets without a word.
      if (last_check_whole_ &&
          std::equal(body.begin(), body.end(), last_check_.begin(), last_check_.end())) {
        go_ahead = true;
        boot_bit = true;
        std::vector<std::uint8_t> done{'D'};
        done.insert(done.end(), body.begin(), body.end());
        done.push_back('D');
        Reply(far, done);
      }
      return;
    }
    case 'E':
      commands.push_back('E');
      Reply(far, {'E'});
      state_ = State::Reset;
      reset = true;
      return;
    default:
      return Refuse(far);
  }
}

void FakeAgent::Serve(ScriptedChannel& far, int first, int count) {
  const auto pages = std::span(flash).subspan(static_cast<std::size_t>(first) * kPageBytes,
                                              static_cast<std::size_t>(count) * kPageBytes);
  std::vector<std::uint8_t> reply{command_ == 'R' ? std::uint8_t{'P'} : command_};
  if (command_ == 'S') {
    reply.front() = 'S';
    for (int k = 0; k < count; ++k) {
      PutCrc32(reply,
               ReferenceCrc32(pages.subspan(static_cast<std::size_t>(k) * kPageBytes, kPageBytes)));
    }
    PutCrc16(reply, std::span(reply).subspan(1));
  } else if (command_ == 'C') {
    reply.front() = 'K';
    PutCrc32(reply, ReferenceCrc32(pages));
    PutCrc16(reply, std::span(reply).subspan(1));
    // Taken before Reply can damage the bytes, so a garbled report echoed by the host doesn't
    // match.
    last_check_.assign(reply.begin() + 1, reply.begin() + 5);
    last_check_whole_ = first == 0 && count == kPages;
  } else {
    reply.clear();
    for (int k = 0; k < count; ++k) {
      // Each page is a frame of 261 bytes with its own CRC, yet all go out as one reply, so a
      // reply fault strikes the batch once.
      const std::size_t frame = reply.size();
      reply.push_back('P');
      reply.push_back(static_cast<std::uint8_t>((first + k) & 0xFF));
      reply.push_back(static_cast<std::uint8_t>((first + k) >> 8));
      const auto page = pages.subspan(static_cast<std::size_t>(k) * kPageBytes, kPageBytes);
      reply.insert(reply.end(), page.begin(), page.end());
      PutCrc16(reply, std::span(reply).subspan(frame + 1));
    }
  }
  Reply(far, reply);
}

void FakeAgent::Refuse(ScriptedChannel& far) {
  state_ = State::Seek;
  ++refusals;
  std::vector<std::uint8_t> refusal{'X'};
  PutSeq(refusal, writing_ ? expected_ : 0);
  Reply(far, refusal);
}

// The sequence decides: the one expected is programmed, an earlier one is confirmed again
// without a write (its 'Y' was lost), a later one is dropped (the host sent ahead of a refusal).
void FakeAgent::Write(ScriptedChannel& far, int seq, int page, std::span<const std::uint8_t> data) {
  // With 2 expected, 2 is programmed, 1 only confirmed and 3 dropped in silence. Numbers at or
  // past the count announced by 'B' are dropped too.
  if (seq > expected_ || seq >= frames_to_come_) return;
  if (seq == expected_) {
    // The lost write is still counted and confirmed, so only reading or checking the flash reveals
    // it.
    if (page_writes != lost_program) {
      std::copy(data.begin(), data.end(), flash.begin() + page * kPageBytes);
    }
    ++page_writes;
    ++expected_;
  }
  std::vector<std::uint8_t> taken{'Y'};
  PutSeq(taken, seq);
  Reply(far, taken);
}

void FakeAgent::Reply(ScriptedChannel& far, std::vector<std::uint8_t> reply) {
  // Counts from 0 after the greeting, which doesn't pass through here. Faults on one reply apply
  // in order, so the padding offset refers to the reply as already cut.
  const int index = replies_++;
  if (index == lose_reply) reply.clear();
  if (index == garble_reply && garble_offset < reply.size()) reply[garble_offset] ^= garble_mask;
  if (index == cut_reply && cut_offset < reply.size()) {
    reply.erase(reply.begin() + static_cast<std::ptrdiff_t>(cut_offset));
  }
  if (index == pad_reply && pad_offset <= reply.size()) {
    reply.insert(reply.begin() + static_cast<std::ptrdiff_t>(pad_offset), pad_byte);
  }
  far.Answer(reply);
  if (index == hang_up_after_reply) {
    far.hang_up_when_empty = true;
    gone_ = true;
  }
}

}  // namespace tilmo::test
