// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "tests/support/fake_agent.h"
#include "tests/support/scripted_channel.h"

namespace tilmo::test {

// The far end of a download as the host's tests see it: the boot monitor, its XModem receiver
// and the page loader, each parsing the byte stream as it arrives, however it is cut into
// pieces. Every stage can be told to misbehave the way a real calculator or its line does.
// It knows nothing of the host code: checksums are its own.
struct FakeCalculator {
  // The boot monitor.
  bool monitor_answers = true;
  std::size_t noise_before_answer = 0;  // bytes of line noise ahead of each answer to "N#"
  // Replies to the first "N#" commands in turn, each in place of the usual answer.
  std::deque<std::string> monitor_replies;
  int read_reply_bytes = 4;  // zero bytes sent for a read command, whatever it asks for
  // The flash as the monitor's read command sees it: page k at 0x00100000 + 256 k, four bytes a
  // read in address order. A read elsewhere answers read_reply_bytes zeros.
  std::vector<std::uint8_t> monitor_flash;
  // Changes the reply to the flash reads in turn (0 on), as a faulty line would.
  std::function<void(int read, std::string& reply)> garble_read;
  int flash_reads = 0;

  // The XModem receiver behind the receive command.
  bool sends_start = true;  // its "C"
  // Replies to the blocks in turn (-1: silence), in place of its own: ACK for a whole block,
  // NAK for a bad CRC or block number.
  std::deque<int> block_replies;
  int final_reply = 0x06;  // the reply to EOT (-1: silence)

  // The page loader, started by the go command: 256 bytes and their XOR a page; "Y" for a
  // good one, "X" for a bad one, and after the 512th page nothing: it sets the boot bit and
  // resets.
  bool loader_running = false;      // it runs from the start (the stream's tests)
  bool loader_starts = true;        // its "C" after the go command
  std::deque<int> page_replies;     // replies to the pages in turn, in place of its own (-1: none)
  int silent_after_page = -1;       // the page (0 on) that is never answered
  bool answers_last_page = false;   // "Y" to the 512th page instead of the silent reset
  int lost_byte_of_last_page = -1;  // a byte of the 512th page's first sending the line loses
  int lost_bytes_of_last_page = 1;  // and this many in a row from there
  // The line between the host and the loader, once each; pages count the loader's frames.
  int extra_byte_page = -1;           // an extra byte reaches the loader in this frame
  std::size_t extra_byte_offset = 0;  // ahead of this byte of the frame (0..256)
  std::uint8_t extra_byte = 0xA5;
  int stray_after_page = -1;  // a stray byte reaches the host after this frame's answer
  std::uint8_t stray_byte = 0x3F;
  bool stray_ahead = false;       // the stray byte comes just ahead of the answer instead
  bool hang_up_at_reset = false;  // the emulator closes its pipe when the loader resets
  int garbled_reply_frame = -1;   // this frame's answer reaches the host with bit 0 flipped
  // The emulator dies once its loader took this many bytes of the 512th page: its pipe closes.
  int close_in_last_page = -1;
  std::function<void()> on_go;  // runs when the go command arrives
  // The device agent in place of the page loader, when set: the go command starts it, and
  // its reset brings the boot monitor back.
  FakeAgent* agent = nullptr;

  // What arrived.
  std::vector<std::string> commands;              // monitor commands, each up to its "#"
  std::vector<std::vector<std::uint8_t>> blocks;  // XModem blocks: header, data, CRC
  int bad_blocks = 0;                             // blocks with a bad CRC or block number
  int eots = 0;
  bool go_seen = false;
  std::vector<std::uint8_t> stream;  // every byte the host sent once the loader ran
  std::vector<std::uint8_t> flash;   // the pages the loader took
  int refusals = 0;                  // pages answered "X" for a bad checksum
  bool reset = false;

  ScriptedChannel::Responder Responder() {
    return [this](ScriptedChannel& far, std::span<const std::uint8_t> bytes) {
      for (const std::uint8_t byte : bytes) Take(far, byte);
    };
  }

 private:
  void Take(ScriptedChannel& far, std::uint8_t byte);
  void Monitor(ScriptedChannel& far, std::uint8_t byte);
  void XModem(ScriptedChannel& far, std::uint8_t byte);
  void Loader(ScriptedChannel& far, std::uint8_t byte);
  void Receive(ScriptedChannel& far, std::uint8_t byte);
  void PageDone(ScriptedChannel& far);

  enum class Stage { Monitor, XModem, Loader };
  Stage Current() const;

  bool in_xmodem_ = false;
  bool loader_started_ = false;
  std::string command_;
  std::vector<std::uint8_t> block_;
  std::vector<std::uint8_t> page_;
  std::size_t last_page_offset_ = 0;
  int bytes_lost_ = 0;
  int frames_ = 0;  // frames the loader completed, refused ones included
  bool extra_sent_ = false;
  bool stray_sent_ = false;
};

}  // namespace tilmo::test
