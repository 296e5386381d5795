// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tilmo::sim {

// One way the virtual calculator misbehaves on request. Numbers count from 0 for pages and
// from 1 for XModem blocks, as each protocol numbers them. Offsets in a page count the bytes
// the running code takes after the loader's last reply (256 is the checksum byte). Reads of
// the flash count from 0: the session's read commands whose address lies in the flash.
// The forms that strike at a byte's number (FlipAt to CloseAt) count the host's bytes that the
// running code takes, from 0 at its start, whatever it answers meanwhile: lost bytes count, the
// line's extra bytes do not. The number is held in `offset`.
enum class FaultKind {
  SilentMonitor,    // "N#" is never answered
  Noise,            // `count` noise bytes go out ahead of the answer to "N#"
  ShortRead,        // every read command is answered with `count` bytes instead of those asked
  NoC,              // the XModem receiver never sends "C"
  NakBlock,         // block `index` is answered with NAK `count` times before it is taken
  SilentBlock,      // block `index` is never answered
  NakEot,           // EOT is answered with NAK
  SilentEot,        // EOT is never answered
  SilentAfterGo,    // the go command starts nothing: the line stays silent
  BadChecksum,      // the checksum byte of page `index` arrives corrupted `count` times
  DropByte,         // `count` bytes from `offset` (0..256) of page `index` are lost, once
  ExtraByte,        // byte `value` reaches the loader in page `index` before byte `offset`, once
  StrayReply,       // byte `value` goes to the host right after the reply to page `index`, once
  FlipByte,         // byte `offset` of page `index` arrives XORed with `value`, once
  HangupAfterPage,  // the line is hung up right after the reply to page `index`
  HangupAt,         // the line is hung up in stage `index` (a HangupStage)
  HangupInPage,     // the line is hung up once byte `offset` of page `index` is due
  Trickle,          // "N#" is answered by a noise byte every `count` ms, never a line end
  ReadShort,        // flash read `index` is answered with `value` bytes only
  ReadFlip,         // the first byte of flash read `index` comes XORed with 0x01 (`always`:
                    // and every later read of that address)
  ReadSilent,       // flash read `index` and every read after it are never answered
  ReadHangup,       // the line is hung up when flash read `index` arrives
  GarbleReply,      // byte `index` the running code sends reaches the host XORed with `value`
  CloseInPage,      // the calculator closes the line cleanly after `offset` bytes of page `index`
  HoldReply,        // byte `index` the running code sends reaches the host `value` ms late
  FlipAt,           // the host's byte `offset` arrives XORed with `value`, once
  DropAt,           // `count` of the host's bytes from `offset` are lost, once
  ExtraAt,          // byte `value` reaches the code before the host's byte `offset`, once
  HangupAtByte,     // the line is hung up when the host's byte `offset` is due
  CloseAt,          // the line is closed cleanly as the code asks for the host's byte `offset`
};

// Where a HangupAt fault strikes.
enum class HangupStage {
  Monitor,  // on "N#", unanswered
  Prepare,  // on the first command after "N#", not carried out
  Upload,   // in the XModem receive, right after block 1 is acknowledged
  Go,       // on the go command: nothing starts
};

struct Fault {
  FaultKind kind = FaultKind::SilentMonitor;
  int index = 0;
  int offset = 0;
  int count = 1;
  int value = 0;        // the byte a line fault adds, the mask a flip XORs in, a hold's ms
  bool always = false;  // a flash cell that reads wrong every time, not once
  bool operator==(const Fault&) const = default;
};

// Parses one --fault form ("nak-block:2:3", "drop-byte:5:100", ...); nothing if malformed.
std::optional<Fault> ParseFault(std::string_view text);
// For a form ParseFault refused whose name it knows: what its numbers may be, when that is
// spelled out ("" otherwise).
std::string FaultLimits(std::string_view text);
// The forms ParseFault takes, one per line, for --help.
std::string FaultForms();
// The form that ParseFault turns back into this fault.
std::string FaultText(const Fault& fault);

}  // namespace tilmo::sim

namespace tilmo::sim {

// The faults of one session, asked at each point where one can strike. Faults with a count are
// used up as they strike.
class FaultPlan {
 public:
  explicit FaultPlan(std::vector<Fault> faults) : faults_(std::move(faults)) {}

  bool Has(FaultKind kind) const;
  // The count of the first fault of that kind, or nothing.
  std::optional<int> CountOf(FaultKind kind) const;
  // True (and one use spent) when a fault of the kind for that index/offset has uses left.
  bool Strike(FaultKind kind, int index, int offset = 0);
  // As Strike, for a fault whose uses strike bytes in a row: the next use is at the next offset.
  bool StrikeInRow(FaultKind kind, int index, int offset);
  // As Strike, giving the value of the fault that struck.
  std::optional<int> StrikeValue(FaultKind kind, int index, int offset = 0);
  // As Strike, giving the fault that struck as it was before.
  std::optional<Fault> StrikeFault(FaultKind kind, int index, int offset = 0);
  bool Matches(FaultKind kind, int index) const;

 private:
  // The first fault of the kind for that index/offset with uses left, or null.
  Fault* Find(FaultKind kind, int index, int offset);

  std::vector<Fault> faults_;
};

}  // namespace tilmo::sim
