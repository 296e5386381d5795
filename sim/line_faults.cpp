// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/line_faults.h"

namespace tilmo::sim {
namespace {

// Decides what the line does to each byte in either direction. Take handles the host's bytes and
// Send the running code's, both asking the fault plan with the current counters. Send restarts the
// offset at every byte and moves the page on at an accepting reply, so the two must be called in
// the order of the traffic. The host's byte number runs apart from these and restarts only in
// CodeStarts.
constexpr std::uint8_t kPageAccepted = 0x59;
constexpr std::uint8_t kPageRefused = 0x58;
constexpr int kChecksumOffset = 256;

}  // namespace

// There is no default case, so a compiler that checks enum switches can report a kind left out.
// The last return covers values outside the enum.
bool IsLineFault(FaultKind kind) {
  switch (kind) {
    case FaultKind::Noise:
    case FaultKind::BadChecksum:
    case FaultKind::DropByte:
    case FaultKind::ExtraByte:
    case FaultKind::StrayReply:
    case FaultKind::FlipByte:
    case FaultKind::HangupAfterPage:
    case FaultKind::HangupAt:
    case FaultKind::HangupInPage:
    case FaultKind::Trickle:
    case FaultKind::ReadHangup:
    case FaultKind::GarbleReply:
    case FaultKind::CloseInPage:
    case FaultKind::HoldReply:
    case FaultKind::FlipAt:
    case FaultKind::DropAt:
    case FaultKind::ExtraAt:
    case FaultKind::HangupAtByte:
    case FaultKind::CloseAt:
      return true;
    case FaultKind::SilentMonitor:
    case FaultKind::ShortRead:
    case FaultKind::NoC:
    case FaultKind::NakBlock:
    case FaultKind::SilentBlock:
    case FaultKind::NakEot:
    case FaultKind::SilentEot:
    case FaultKind::SilentAfterGo:
    case FaultKind::ReadShort:
    case FaultKind::ReadFlip:
    case FaultKind::ReadSilent:
      return false;
  }
  return false;
}

std::uint8_t LineFaults::NextNoise(std::uint32_t& seed) {
  seed = seed * 1103515245 + 12345;
  // The result lies in 0x24 to 0x7E, since the remainder is at most 0x5A. A seed of 0 becomes
  // 12345, whose upper half is 0, and gives 0x24.
  return static_cast<std::uint8_t>(0x24 + (seed >> 16) % 0x5B);
}

bool LineFaults::TakeHeld(std::uint8_t& byte) {
  if (!held_) return false;
  byte = *held_;
  held_.reset();
  return true;
}

LineFaults::Taken LineFaults::Take(std::uint8_t& byte) {
  const int offset = offset_++;
  if (plan_.Strike(FaultKind::HangupInPage, page_, offset)) return Taken::HangUp;
  if (plan_.Strike(FaultKind::HangupAtByte, 0, host_)) return Taken::HangUp;
  // An extra byte stands in for the host's, which comes again through here next with the same
  // number: only the host's bytes move the number on.
  std::optional<int> extra = plan_.StrikeValue(FaultKind::ExtraAt, 0, host_);
  // A drop is not tried when ExtraAt has struck: it stays unspent for the host's byte, which comes
  // through next.
  if (!extra) {
    if (plan_.StrikeInRow(FaultKind::DropByte, page_, offset) ||
        plan_.StrikeInRow(FaultKind::DropAt, 0, host_)) {
      ++host_;
      return Taken::Lose;
    }
    extra = plan_.StrikeValue(FaultKind::ExtraByte, page_, offset);
  }
  if (extra) {
    // There is room for one byte only, so TakeHeld must have emptied this before the next Take.
    held_ = byte;
    byte = static_cast<std::uint8_t>(*extra);
  }
  // Inverts whichever byte sits at the checksum's place, the host's or an extra one: 0x3C becomes
  // 0xC3.
  if (offset == kChecksumOffset && plan_.Strike(FaultKind::BadChecksum, page_)) byte ^= 0xFF;
  // Every flip due here strikes: two of the same bit in one byte cancel out.
  while (const auto mask = plan_.StrikeValue(FaultKind::FlipByte, page_, offset)) {
    byte ^= static_cast<std::uint8_t>(*mask);
  }
  // With ExtraAt at 5, the extra byte leaves host_ at 5; the host's own byte then passes as number
  // 5, and only then can FlipAt at 5 strike it.
  if (!extra) {
    while (const auto mask = plan_.StrikeValue(FaultKind::FlipAt, 0, host_)) {
      byte ^= static_cast<std::uint8_t>(*mask);
    }
    ++host_;
  }
  return Taken::Deliver;
}

LineFaults::Sent LineFaults::Send(std::uint8_t byte) {
  // Any byte sent restarts the offset, not just a page reply.
  offset_ = 0;
  Sent sent;
  const int index = sent_++;
  // Every garble due here strikes: two of the same bit cancel out, as flips of a byte taken do.
  while (const auto mask = plan_.StrikeValue(FaultKind::GarbleReply, index)) {
    sent.mask ^= static_cast<std::uint8_t>(*mask);
  }
  while (const auto ms = plan_.StrikeValue(FaultKind::HoldReply, index)) {
    sent.hold += std::chrono::milliseconds(*ms);
  }
  if (byte != kPageAccepted && byte != kPageRefused) return sent;
  // page_ still names the page being answered, as it moves on only below.
  if (const auto stray = plan_.StrikeValue(FaultKind::StrayReply, page_)) {
    sent.stray = static_cast<std::uint8_t>(*stray);
  }
  // The strike is asked with the old number, then the page advances. After a refusal it stays, so
  // a page sent again keeps its number and can meet its remaining faults.
  if (byte == kPageAccepted) sent.hang_up = plan_.Strike(FaultKind::HangupAfterPage, page_++);
  return sent;
}

bool LineFaults::HoldsReplies() const {
  return plan_.Has(FaultKind::HoldReply);
}

// Looks at the counters without moving them, so it must be asked before Take. With CloseAt at 3,
// it strikes once bytes 0 to 2 have been taken.
bool LineFaults::ClosesNow() {
  return plan_.Strike(FaultKind::CloseInPage, page_, offset_) ||
         plan_.Strike(FaultKind::CloseAt, 0, host_);
}

void LineFaults::CodeStarts() {
  host_ = 0;
}

bool LineFaults::HangsUpAt(HangupStage stage) {
  return plan_.Strike(FaultKind::HangupAt, static_cast<int>(stage));
}

bool LineFaults::HangsUpAtFlashRead(int read) {
  return plan_.Strike(FaultKind::ReadHangup, read);
}

std::vector<std::uint8_t> LineFaults::NoiseAheadOfModeAnswer() const {
  std::vector<std::uint8_t> noise;
  // The seed is fixed, so every call gives the same noise.
  std::uint32_t seed = 0x2545F491;
  const int count = plan_.CountOf(FaultKind::Noise).value_or(0);
  for (int i = 0; i < count; ++i) noise.push_back(NextNoise(seed));
  return noise;
}

std::optional<std::chrono::milliseconds> LineFaults::TrickleInterval() const {
  const std::optional<int> interval = plan_.CountOf(FaultKind::Trickle);
  if (!interval) return std::nullopt;
  return std::chrono::milliseconds(*interval);
}

}  // namespace tilmo::sim
