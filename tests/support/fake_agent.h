// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tests/support/scripted_channel.h"

namespace tilmo::test {

// The device agent as the host's tests see it, written from the exchange's description alone: it
// parses the host's bytes as they arrive (frames found by their sync, CRC-16 per frame, input
// discarded up to the next sync after every answer), reads and programs its own flash, keeps the
// write sequence it expects, and sets non-volatile bit 1 only on a go-ahead that matches its last
// check over the whole flash. Its CRCs are its own: it knows nothing of the host code.
struct FakeAgent {
  static constexpr int kPages = 512;

  // The flash and non-volatile bit 1; a calculator that holds a started image by default.
  std::vector<std::uint8_t> flash = std::vector<std::uint8_t>(kPages * 256, 0xFF);
  bool boot_bit = true;

  // The line, once each. Positions count the host's bytes since the agent started.
  std::int64_t lose_at = -1;  // this byte and the next lose_count - 1 never arrive
  int lose_count = 1;
  std::int64_t flip_at = -1;  // this byte arrives with flip_mask's bits inverted
  std::uint8_t flip_mask = 0x01;
  std::int64_t extra_at = -1;  // an extra byte arrives just ahead of this one
  std::uint8_t extra_byte = 0x3C;
  // Answers, counted from 0 by the answers the agent sent since it started ("A1" is none).
  int lose_reply = -1;    // this answer never reaches the host
  int garble_reply = -1;  // this answer's byte garble_offset arrives with garble_mask inverted
  std::size_t garble_offset = 0;
  std::uint8_t garble_mask = 0x01;
  int cut_reply = -1;  // this answer's byte cut_offset never arrives
  std::size_t cut_offset = 0;
  int pad_reply = -1;  // pad_byte arrives ahead of this answer's byte pad_offset
  std::size_t pad_offset = 0;
  std::uint8_t pad_byte = 0x3C;
  int hang_up_after_reply = -1;  // the line goes away behind this answer
  // The flash: this page write (counted from 0) leaves the page as it was, and is confirmed.
  int lost_program = -1;

  // What happened.
  std::string commands;   // the command letters of the frames it took (good CRC, in range)
  int refusals = 0;       // 'X' answers
  int page_writes = 0;    // write-page commands given to the flash controller
  int bit_clears = 0;     // clear-bit commands
  bool go_ahead = false;  // a 'G' matched its check over the whole flash
  bool reset = false;     // it reset the chip ('G', 'E')

  // The go command started it: "A1" goes out.
  void Start(ScriptedChannel& far);
  // One byte of the host's as the line delivers it.
  void Take(ScriptedChannel& far, std::uint8_t byte);

  ScriptedChannel::Responder Responder() {
    return [this](ScriptedChannel& far, std::span<const std::uint8_t> bytes) {
      for (const std::uint8_t byte : bytes) Take(far, byte);
    };
  }

 private:
  enum class State { Seek, SeekSecond, Command, Body, Reset };
  void Receive(ScriptedChannel& far, std::uint8_t byte);
  void FrameDone(ScriptedChannel& far);
  void Serve(ScriptedChannel& far, int first, int count);
  void Refuse(ScriptedChannel& far);
  void Write(ScriptedChannel& far, int seq, int page, std::span<const std::uint8_t> data);
  void Reply(ScriptedChannel& far, std::vector<std::uint8_t> reply);

  State state_ = State::Seek;
  std::uint8_t command_ = 0;
  std::size_t body_size_ = 0;
  std::vector<std::uint8_t> body_;
  bool writing_ = false;
  int frames_to_come_ = 0;
  int expected_ = 0;
  std::vector<std::uint8_t> last_check_;  // the 4 bytes of the last 'K'
  bool last_check_whole_ = false;         // that 'C' covered pages 0 to 511
  std::int64_t position_ = 0;
  int replies_ = 0;
  bool gone_ = false;  // the line went away: nothing arrives any more
};

}  // namespace tilmo::test
