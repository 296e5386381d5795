#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/support/scripted_channel.h"

namespace tilmo::test {

// The far end of a whole download, driven by what the host writes: the boot monitor, its
// XModem receiver, and a page loader that takes pages of 257 bytes. Each stage can be told to
// misbehave the way a real calculator does.
struct FakeCalculator {
  bool monitor_answers = true;
  std::size_t noise_before_answer = 0;  // bytes of line noise ahead of each answer to "N#"
  int read_reply_bytes = 4;
  bool sends_start = true;      // the XModem receiver's "C"
  bool loader_starts = true;    // the page loader's "C"
  int silent_after_page = -1;   // -1: answer every page (the 512th never is)
  std::function<void()> on_go;  // runs when the go command arrives

  std::vector<std::string> commands;  // monitor commands as received
  std::vector<std::uint8_t> flash;    // page data as received and accepted
  bool go_seen = false;

  ScriptedChannel::Responder Responder() {
    return [this](ScriptedChannel& far, std::span<const std::uint8_t> bytes) { Take(far, bytes); };
  }

 private:
  enum class Stage { Monitor, XModem, Loader };

  void Take(ScriptedChannel& far, std::span<const std::uint8_t> bytes) {
    switch (stage_) {
      case Stage::Monitor:
        return Monitor(far, std::string(bytes.begin(), bytes.end()));
      case Stage::XModem:
        return Block(far, bytes);
      case Stage::Loader:
        return Page(far, bytes);
    }
  }

  void Monitor(ScriptedChannel& far, const std::string& text) {
    commands.push_back(text);
    if (text == "N#" && monitor_answers) {
      far.Answer(std::string(noise_before_answer, '\x55'));
      far.Answer("\n\r");
    }
    if (text == "wFFFFF84C,4#") far.Answer(std::string(read_reply_bytes, '\0'));
    if (text.starts_with("S")) {
      stage_ = Stage::XModem;
      if (sends_start) far.Answer("C");
    }
    if (text == "G00200B40#") {
      go_seen = true;
      stage_ = Stage::Loader;
      if (on_go) on_go();
      if (loader_starts) far.Answer("C");
    }
  }

  void Block(ScriptedChannel& far, std::span<const std::uint8_t> bytes) {
    block_bytes_ += bytes.size();
    if (bytes.size() == 1 && bytes[0] == 0x04 && block_bytes_ % 133 == 1) {
      stage_ = Stage::Monitor;
      block_bytes_ = 0;
      far.Answer("\x06");
    } else if (block_bytes_ % 133 == 0) {
      far.Answer("\x06");
    }
  }

  void Page(ScriptedChannel& far, std::span<const std::uint8_t> bytes) {
    page_.insert(page_.end(), bytes.begin(), bytes.end());
    if (page_.size() < 257) return;
    flash.insert(flash.end(), page_.begin(), page_.begin() + 256);
    page_.clear();
    ++pages_;
    if (pages_ == 512 || pages_ - 1 == silent_after_page) return;
    far.Answer("Y");
  }

  Stage stage_ = Stage::Monitor;
  std::size_t block_bytes_ = 0;
  std::vector<std::uint8_t> page_;
  int pages_ = 0;
};

}  // namespace tilmo::test
