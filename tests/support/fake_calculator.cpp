// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/fake_calculator.h"

namespace tilmo::test {

namespace {

// Plays the far end of a download one byte at a time: Take hands each byte to the monitor, the
// XModem receiver or the loader, as Current decides from the stage flags. The monitor's "S"
// command opens the block stage, EOT closes it, and "G" starts the loader or, when one is set, the
// agent. Loader bytes pass through the line faults in Loader, collect in Receive and are judged in
// PageDone, which stores the page and answers. Partial input stays in members between calls, so
// the cut of the stream does not matter.
constexpr std::uint8_t kSoh = 0x01;
constexpr std::uint8_t kEot = 0x04;
constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kNak = 0x15;
constexpr std::size_t kBlockBytes = 3 + 128 + 2;
constexpr std::size_t kPageBytes = 256 + 1;
constexpr std::size_t kLoaderPages = 512;

void Reply(ScriptedChannel& far, int reply) {
  if (reply >= 0) far.Answer(static_cast<std::uint8_t>(reply));
}

// A scripted -1 is used up like any other entry and means silence; only an empty queue falls back
// to the receiver's own verdict.
int NextReply(std::deque<int>& replies, int otherwise) {
  if (replies.empty()) return otherwise;
  const int reply = replies.front();
  replies.pop_front();
  return reply;
}

// CRC-16 with polynomial 0x1021 and no initial value, high byte first on the line.
bool BlockIsWhole(std::span<const std::uint8_t> block) {
  // The block number and its complement must fill each other's bits, as 0x01 and 0xFE do.
  if ((block[1] ^ block[2]) != 0xFF) return false;
  std::uint16_t crc = 0;
  for (const std::uint8_t byte : block.subspan(3, 128)) {
    crc = static_cast<std::uint16_t>(crc ^ (byte << 8));
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return block[131] == (crc >> 8) && block[132] == (crc & 0xFF);
}

}  // namespace

FakeCalculator::Stage FakeCalculator::Current() const {
  // The loader flags win over in_xmodem_, so a "G" takes effect even if no EOT closed the block
  // stage.
  if (loader_running || loader_started_) return Stage::Loader;
  return in_xmodem_ ? Stage::XModem : Stage::Monitor;
}

void FakeCalculator::Take(ScriptedChannel& far, std::uint8_t byte) {
  switch (Current()) {
    case Stage::Monitor:
      return Monitor(far, byte);
    case Stage::XModem:
      return XModem(far, byte);
    case Stage::Loader:
      return Loader(far, byte);
  }
}

void FakeCalculator::Monitor(ScriptedChannel& far, std::uint8_t byte) {
  command_.push_back(static_cast<char>(byte));
  if (byte != '#') return;
  const std::string text = std::move(command_);
  // A moved-from string has no guaranteed content, so it is emptied before the next command
  // collects.
  command_.clear();
  commands.push_back(text);
  if (text == "N#") {
    if (!monitor_replies.empty()) {
      far.Answer(monitor_replies.front());
      monitor_replies.pop_front();
    } else if (monitor_answers) {
      far.Answer(std::string(noise_before_answer, '\x55'));
      far.Answer("\n\r");
    }
  } else if (text.starts_with("w")) {
    const std::uint32_t address =
        static_cast<std::uint32_t>(std::stoul(text.substr(1, 8), nullptr, 16));
    const std::uint32_t offset = address - 0x00100000u;
    // Both tests are needed because the subtraction wraps: address 0x000FFFFF gives offset
    // 0xFFFFFFFF, and adding 4 wraps to 3, which would pass the size test alone.
    if (address >= 0x00100000u && offset + 4 <= monitor_flash.size()) {
      std::string reply(monitor_flash.begin() + offset, monitor_flash.begin() + offset + 4);
      if (garble_read) garble_read(flash_reads, reply);
      ++flash_reads;
      far.Answer(reply);
    } else {
      far.Answer(std::string(static_cast<std::size_t>(read_reply_bytes), '\0'));
    }
  } else if (text.starts_with("S")) {
    in_xmodem_ = true;
    if (sends_start) far.Answer("C");
  } else if (text.starts_with("G")) {
    go_seen = true;
    loader_started_ = true;
    if (on_go) on_go();
    if (agent) {
      agent->Start(far);
    } else if (loader_starts) {
      far.Answer("C");
    }
  }
}

void FakeCalculator::XModem(ScriptedChannel& far, std::uint8_t byte) {
  // EOT counts only between blocks; inside a block 0x04 is ordinary data.
  if (block_.empty() && byte == kEot) {
    ++eots;
    in_xmodem_ = false;
    Reply(far, final_reply);
    return;
  }
  // Anything but a block's start between blocks is line noise to a receiver.
  if (block_.empty() && byte != kSoh) return;
  block_.push_back(byte);
  if (block_.size() < kBlockBytes) return;
  const bool whole = BlockIsWhole(block_);
  if (!whole) ++bad_blocks;
  // Bad blocks are kept too, so a resend shows up as a further entry.
  blocks.push_back(std::move(block_));
  block_.clear();
  Reply(far, NextReply(block_replies, whole ? kAck : kNak));
}

void FakeCalculator::Loader(ScriptedChannel& far, std::uint8_t byte) {
  stream.push_back(byte);
  if (agent) {
    agent->Take(far, byte);
    if (agent->reset) {
      // With both flags down, the next byte goes to the monitor, unless loader_running holds the
      // loader stage.
      loader_started_ = false;
      in_xmodem_ = false;
    }
    return;
  }
  if (reset || far.hang_up_when_empty) return;
  // The flash holds 511 pages here, so the 512th is arriving. With lost_byte_of_last_page 10 and a
  // count of 3, offsets 10, 11 and 12 vanish; after that the count is met and a resend arrives
  // whole.
  if (flash.size() == (kLoaderPages - 1) * 256 && bytes_lost_ < lost_bytes_of_last_page) {
    const int offset = static_cast<int>(last_page_offset_++);
    if (lost_byte_of_last_page >= 0 && offset >= lost_byte_of_last_page) {
      ++bytes_lost_;
      return;
    }
  }
  if (!extra_sent_ && frames_ == extra_byte_page && page_.size() == extra_byte_offset) {
    extra_sent_ = true;
    Receive(far, extra_byte);
    // The extra byte may have completed the last page and reset the loader, which must then not
    // see the real byte.
    if (reset) return;
  }
  Receive(far, byte);
  if (flash.size() == (kLoaderPages - 1) * 256 &&
      page_.size() == static_cast<std::size_t>(close_in_last_page)) {
    far.hang_up_when_empty = true;
  }
}

void FakeCalculator::Receive(ScriptedChannel& far, std::uint8_t byte) {
  page_.push_back(byte);
  if (page_.size() == kPageBytes) PageDone(far);
}

void FakeCalculator::PageDone(ScriptedChannel& far) {
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < 256; ++i) sum ^= page_[i];
  const bool good = sum == page_[256];
  // The index counts stored pages, not frames, so a refused page keeps its number when it is sent
  // again.
  const int index = static_cast<int>(flash.size() / 256);
  const bool last = good && index + 1 == static_cast<int>(kLoaderPages);
  int own = good ? 'Y' : 'X';
  if (index == silent_after_page) own = -1;
  if (last && !answers_last_page) own = -1;
  const int reply = NextReply(page_replies, own);
  // A scripted "Y" stores even a bad page, and a good page met with silence is stored as well. A
  // scripted "X" drops a good page without counting a refusal.
  if (reply == 'Y' || (reply < 0 && good)) {
    flash.insert(flash.end(), page_.begin(), page_.begin() + 256);
  }
  if (reply == 'X' && !good) ++refusals;
  page_.clear();
  const bool stray = !stray_sent_ && frames_ == stray_after_page;
  if (stray && stray_ahead) far.Answer(stray_byte);
  // Flipping bit 0 turns "Y" (0x59) into "X" (0x58) and back, so the host reads the opposite
  // verdict.
  Reply(far, frames_ == garbled_reply_frame && reply >= 0 ? reply ^ 0x01 : reply);
  if (stray && !stray_ahead) far.Answer(stray_byte);
  stray_sent_ = stray_sent_ || stray;
  ++frames_;
  if (flash.size() == kLoaderPages * 256 && !answers_last_page) {
    reset = true;
    far.hang_up_when_empty = hang_up_at_reset;
  }
}

}  // namespace tilmo::test
