// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/boot_monitor.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "sim/xmodem_receiver.h"

namespace tilmo::sim {
namespace {

// Plays the device's end of the serial line: it gathers bytes up to a "#", parses them into a
// command and carries that out on the chip. A mode command must come first, since the other
// commands are ignored until it has opened command mode. Run keeps the loop and handles a go
// command itself, handing its address to the caller; the rest goes through Execute. After each
// executed command the chip's end reason decides whether the loop goes on, starts afresh after a
// reboot or returns nothing.
constexpr std::size_t kMaxCommandLength = 64;
constexpr std::uint8_t kSync = 0x80;
constexpr std::uint32_t kMaxReadCount = 0x10000;

// The length is checked before any digit, and callers allow at most 8, so the value fits 32 bits.
// Lower-case digits are refused. "1F" gives 1, then 1 << 4 | 15 = 31.
std::optional<std::uint32_t> ParseHex(std::string_view digits, std::size_t min, std::size_t max) {
  if (digits.size() < min || digits.size() > max) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  return value;
}

}  // namespace

// The whole text has to fit the form, for example "w00100000,10" is a read of 16 bytes at
// 0x00100000. A second comma fails as a hex digit.
std::optional<MonitorCommand> ParseMonitorCommand(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const char op = text[0];
  const std::string_view rest = text.substr(1);
  if (op == 'N') {
    return rest.empty() ? std::optional(MonitorCommand{MonitorCommand::Kind::Mode}) : std::nullopt;
  }
  if (op == 'G') {
    const auto address = ParseHex(rest, 8, 8);
    if (!address) return std::nullopt;
    return MonitorCommand{MonitorCommand::Kind::Go, *address};
  }
  MonitorCommand::Kind kind;
  std::size_t min = 8;
  switch (op) {
    case 'W':
      kind = MonitorCommand::Kind::Write;
      break;
    case 'w':
      kind = MonitorCommand::Kind::Read;
      min = 1;
      break;
    case 'S':
      kind = MonitorCommand::Kind::Receive;
      break;
    default:
      return std::nullopt;
  }
  const std::size_t comma = rest.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto address = ParseHex(rest.substr(0, comma), 8, 8);
  const auto value = ParseHex(rest.substr(comma + 1), min, 8);
  if (!address || !value) return std::nullopt;
  return MonitorCommand{kind, *address, *value};
}

BootMonitor::BootMonitor(Link& link, Chip& chip, FaultPlan& faults, Summary& summary)
    : link_(link), chip_(chip), faults_(faults), summary_(summary), read_faults_(faults) {}

std::optional<std::uint32_t> BootMonitor::Run() {
  command_mode_ = false;
  std::string text;
  for (;;) {
    std::uint8_t byte = 0;
    switch (link_.Input().Next(SimClock::now() + std::chrono::seconds(1), byte)) {
      case ByteQueue::Wait::Ready:
        break;
      // A timeout only starts the next wait; a half-gathered line is kept.
      case ByteQueue::Wait::Timeout:
        continue;
      case ByteQueue::Wait::Closed:
        chip_.End(SessionEnd::Closed);
        return std::nullopt;
      case ByteQueue::Wait::Stopped:
        chip_.End(SessionEnd::Stopped);
        return std::nullopt;
    }
    // They are dropped wherever they come, so one inside a command does not spoil it.
    if (byte == kSync) continue;  // the auto-baud bytes ahead of a command
    // The longest valid command has 18 characters, well under the limit.
    if (byte != '#') {
      // An overlong line is garbage: drop it and start over.
      if (text.size() < kMaxCommandLength)
        text.push_back(static_cast<char>(byte));
      else
        text.clear();
      continue;
    }
    const auto command = ParseMonitorCommand(text);
    text.clear();
    if (!command) continue;
    // Outside command mode a go command falls through to Execute, which ignores it.
    if (command->kind == MonitorCommand::Kind::Go && command_mode_) {
      if (link_.HangsUpAt(HangupStage::Go)) return std::nullopt;
      return command->address;
    }
    Execute(*command);
    const SessionEnd reason = chip_.EndReason();
    if (reason == SessionEnd::Reboot) {
      // A reset without the boot bit: the chip comes back up in this monitor.
      chip_.ClearEnd();
      command_mode_ = false;
    } else if (reason != SessionEnd::None) {
      return std::nullopt;
    }
  }
}

void BootMonitor::Execute(const MonitorCommand& command) {
  using Kind = MonitorCommand::Kind;
  if (command.kind == Kind::Mode) {
    // Both cases return before the mode opens, so the commands that follow are ignored as well.
    if (faults_.Has(FaultKind::SilentMonitor) || link_.HangsUpAt(HangupStage::Monitor)) return;
    command_mode_ = true;
    const std::uint8_t answer[] = {'\n', '\r'};
    link_.AnswerMode(answer);
    return;
  }
  if (!command_mode_ || link_.HangsUpAt(HangupStage::Prepare)) return;
  switch (command.kind) {
    case Kind::Write:
      // Noted before the write is made, so a write that ends the session is in the summary too.
      summary_.register_writes.emplace_back(command.address, command.value);
      chip_.Write(command.address, 4, command.value);
      break;
    case Kind::Read:
      Read(command);
      break;
    case Kind::Receive: {
      std::vector<std::uint8_t> data;
      const ReceiveResult result = ReceiveXModem(link_, faults_, command.value, data);
      // The data is gathered apart and stored only when complete: a broken transfer stores
      // nothing.
      if (result == ReceiveResult::Done) chip_.Store(command.address, data);
      break;
    }
    // Not reached: Mode returned above, and Run takes Go in command mode.
    case Kind::Mode:
    case Kind::Go:
      break;
  }
}

// The lower bound is tested first so that the subtraction cannot wrap.
bool BootMonitor::InFlash(std::uint32_t address) const {
  return address >= kFlashBase && address - kFlashBase < chip_.FlashSize();
}

void BootMonitor::Read(const MonitorCommand& command) {
  std::optional<int> flash_read;
  if (InFlash(command.address)) {
    // The first flash read gets index 0. Reads elsewhere are not counted and leave the index
    // empty.
    flash_read = summary_.flash_reads++;
    if (link_.HangsUpAtFlashRead(*flash_read)) return;
  }
  std::vector<std::uint8_t> bytes;
  // Caps the answer at 64 KiB, whatever count the host asks for.
  const std::uint32_t count = std::min(command.value, kMaxReadCount);
  // Whole words, each read once: a register read can have side effects.
  std::uint32_t word = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t at = command.address + i;
    // An unaligned start loads the word around it. Four bytes from an address ending in 2 take
    // bytes 2 and 3 of the first word, then bytes 0 and 1 of the next, low byte first.
    if (i == 0 || (at & 3) == 0) word = chip_.Read(at & ~3u, 4);
    bytes.push_back(static_cast<std::uint8_t>(word >> (8 * (at & 3))));
  }
  if (auto shorter = faults_.CountOf(FaultKind::ShortRead)) {
    bytes.resize(std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(*shorter)));
  }
  // Comes after the shortening, so the read faults get the bytes as cut; false means that no
  // answer is sent.
  if (!read_faults_.Answer(flash_read, command.address, bytes)) return;
  if (!bytes.empty()) link_.Send(bytes);
}

}  // namespace tilmo::sim
