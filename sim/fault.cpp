// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/fault.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <limits>

namespace tilmo::sim {
namespace {

// Turns fault descriptions such as "nak-block:3:2" into Fault values and back into text, and uses
// them up as they are asked for. One table of forms drives the parsing, the help list and the
// text; a second holds the ranges to show when numbers are refused. ParseFault checks the text
// against its form, then stores each number in a field chosen by kind. FaultPlan looks faults up
// by kind, index and offset, and its Strike methods lower the count until the fault no longer
// fires. ParseFault, FaultText and the lookups must therefore agree on which field a kind uses.
struct Form {
  FaultKind kind;
  std::string_view name;
  int numbers_min;  // how many ":N" parts it needs
  int numbers_max;
  bool hex_last;  // the last number, when given, is a byte in hex (a value or a mask)
  std::string_view args;
  std::string_view help;
};

// Lookups stop at the first entry with a matching name or kind, so each name and each kind may
// appear only once. FaultForms prints the entries in this order. The number limits must stay in
// step with the switch in ParseFault, which indexes the numbers without checking again.
constexpr Form kForms[] = {
    {FaultKind::SilentMonitor, "silent-monitor", 0, 0, false, "",
     "the boot monitor never answers \"N#\""},
    {FaultKind::Noise, "noise", 1, 1, false, ":N",
     "N noise bytes go out before the answer to \"N#\""},
    {FaultKind::ShortRead, "short-read", 0, 1, false, "[:N]",
     "every read command gets N bytes (default 3, 0 is silence) instead of 4"},
    {FaultKind::NoC, "no-c", 0, 0, false, "", "the XModem receiver never sends \"C\""},
    {FaultKind::NakBlock, "nak-block", 1, 2, false, ":B[:COUNT]",
     "block B (from 1) gets a NAK COUNT times (default 1)"},
    {FaultKind::SilentBlock, "silent-block", 1, 1, false, ":B",
     "block B (from 1) is never answered"},
    {FaultKind::NakEot, "nak-eot", 0, 0, false, "", "the end of transmission gets a NAK"},
    {FaultKind::SilentEot, "silent-eot", 0, 0, false, "",
     "the end of transmission is never answered"},
    {FaultKind::SilentAfterGo, "silent-after-go", 0, 0, false, "",
     "the go command starts nothing: the loader's \"C\" never comes"},
    {FaultKind::BadChecksum, "bad-checksum", 1, 2, false, ":P[:COUNT]",
     "page P's checksum byte arrives corrupted COUNT times (default 1): the loader answers \"X\""},
    {FaultKind::DropByte, "drop-byte", 2, 3, false, ":P:OFFSET[:COUNT]",
     "COUNT bytes (default 1) from byte OFFSET (0-267; 256 = the page loader's\n"
     "checksum, a frame of 268 bytes at most) of page P\n"
     "are lost once: the loader keeps waiting"},
    {FaultKind::ExtraByte, "extra-byte", 2, 3, true, ":P:OFFSET[:VALUE]",
     "an extra byte VALUE (hex, default ff) reaches the loader in page P before\n"
     "byte OFFSET (0-267), once: the loader takes the page's last byte into its\n"
     "next frame"},
    {FaultKind::StrayReply, "stray-reply", 1, 2, true, ":P[:VALUE]",
     "a stray byte VALUE (hex, default ff; 58 is an \"X\", 59 a \"Y\") goes to the\n"
     "host right after the loader's reply to page P, once"},
    {FaultKind::FlipByte, "flip-byte", 2, 3, true, ":P:OFFSET[:MASK]",
     "byte OFFSET (0-267) of page P arrives XORed with MASK (hex, default ff), once"},
    {FaultKind::HangupAfterPage, "hangup-after-page", 1, 1, false, ":K",
     "the line is hung up as the loader's reply to page K goes out"},
    {FaultKind::HangupAt, "hangup-at", 1, 1, false, ":STAGE",
     "the line is hung up in STAGE: monitor (on \"N#\", unanswered),\n"
     "prepare (on the first command after \"N#\"), upload (as XModem block 1\n"
     "is acknowledged), go (on the go command, before the loader's \"C\")"},
    {FaultKind::HangupInPage, "hangup-in-page", 1, 2, false, ":P[:OFFSET]",
     "the line is hung up when byte OFFSET (0-267, default 128) of page P is due"},
    {FaultKind::Trickle, "trickle", 1, 1, false, ":MS",
     "\"N#\" is answered by one noise byte every MS milliseconds (1 or more), never a line end"},
    {FaultKind::ReadShort, "read-short", 1, 2, false, ":N[:K]",
     "flash read N gets K bytes (0-3, default 3) instead of 4"},
    {FaultKind::ReadFlip, "read-flip", 1, 1, false, ":N[:always]",
     "the first byte of flash read N comes XORed with 01, once; with always,\n"
     "every later read of that address too (a flash cell that reads wrong)"},
    {FaultKind::ReadSilent, "read-silent", 1, 1, false, ":N",
     "flash read N and every read after it are never answered"},
    {FaultKind::ReadHangup, "read-hangup", 1, 1, false, ":N",
     "the line is hung up when flash read N arrives, unanswered"},
    {FaultKind::GarbleReply, "garble-reply", 1, 2, true, ":N[:MASK]",
     "byte N (from 0) of those the running code sends reaches the host XORed\n"
     "with MASK (hex, default 01: a \"Y\" read as \"X\", an \"X\" as \"Y\"), once;\n"
     "the page loader's \"C\" is byte 0, its reply to page k byte k + 1 when no\n"
     "page was refused"},
    {FaultKind::CloseInPage, "close-in-page", 2, 2, false, ":P:N",
     "the running code takes N bytes (0-267) of page P, and then the calculator\n"
     "closes its end of the line cleanly, as an emulator that dies: the host\n"
     "reads the end of the stream (a terminal is hung up)"},
    {FaultKind::HoldReply, "hold-reply", 2, 2, false, ":N:MS",
     "byte N (from 0, as garble-reply counts) of those the running code sends\n"
     "reaches the host MS milliseconds (1-60000) later than it would, once;\n"
     "the bytes after it wait behind it, and the code goes on meanwhile"},
    {FaultKind::FlipAt, "flip-at", 1, 2, true, ":N[:MASK]",
     "the host's byte N arrives XORed with MASK (hex, default ff), once; the\n"
     "host's bytes count from 0 at the running code's start, whatever it answers\n"
     "meanwhile, lost bytes included and the line's extra bytes not (a write\n"
     "through the agent: an 'S' frame of 13 bytes, a 'B' of 13, 'W' frames of 269)"},
    {FaultKind::DropAt, "drop-at", 1, 2, false, ":N[:COUNT]",
     "COUNT bytes (default 1) of the host's from byte N (as flip-at counts them)\n"
     "are lost, once"},
    {FaultKind::ExtraAt, "extra-at", 1, 2, true, ":N[:VALUE]",
     "an extra byte VALUE (hex, default ff) reaches the running code before the\n"
     "host's byte N (as flip-at counts them), which then follows, once"},
    {FaultKind::HangupAtByte, "hangup-at-byte", 1, 1, false, ":N",
     "the line is hung up when the host's byte N (as flip-at counts them) is due"},
    {FaultKind::CloseAt, "close-at", 1, 1, false, ":N",
     "the running code takes the host's bytes before byte N (as flip-at counts\n"
     "them), and then the calculator closes its end of the line cleanly, as\n"
     "close-in-page does"},
};

// What a form's numbers may be, for the message when they are not.
struct Limits {
  FaultKind kind;
  std::string_view text;
};
// A kind without an entry here makes FaultLimits return an empty string.
constexpr Limits kLimits[] = {
    {FaultKind::GarbleReply, "N is a byte's number from 0; MASK is 1 or 2 hex digits, not 00"},
    {FaultKind::CloseInPage, "P is a page from 0; N is a count of bytes from 0 to 267"},
    {FaultKind::HoldReply, "N is a byte's number from 0; MS is 1 to 60000 milliseconds"},
    {FaultKind::FlipAt, "N is a byte's number from 0; MASK is 1 or 2 hex digits, not 00"},
    {FaultKind::DropAt, "N is a byte's number from 0; COUNT is 1 or more"},
    {FaultKind::ExtraAt, "N is a byte's number from 0; VALUE is 1 or 2 hex digits"},
    {FaultKind::HangupAtByte, "N is a byte's number from 0"},
    {FaultKind::CloseAt, "N is a count of bytes from 0"},
};

// A hangup-at fault carries the position in this list as its index ("go" is 3), and FaultText maps
// it back, so the order is part of the meaning.
constexpr std::string_view kStageNames[] = {"monitor", "prepare", "upload", "go"};
// The colon belongs to the suffix, so that taking it off "5:always" leaves a plain "5" for the
// number parser.
constexpr std::string_view kAlways = ":always";

constexpr int kDefaultHangupOffset = 128;
// A minute: longer than any wait of a host.
constexpr int kLongestHoldMs = 60000;
// The last byte the running code takes of a page: the page loader's checksum is byte 256; a
// longer frame of a code the host uploads may run to byte 267.
constexpr int kLastOffset = 267;
// A glitch on an idle line reads as a start bit and then ones; neither "X" nor "Y".
constexpr int kDefaultLineByte = 0xFF;
// One flipped bit between the page loader's two answers: "Y" (59) and "X" (58).
constexpr int kDefaultGarbleMask = 0x01;
// One byte short of the word a host asks for.
constexpr int kDefaultShortReadBytes = 3;
// The upper bound for read-short: its byte count must stay below a full word.
constexpr int kReadBytes = 4;

// Two digits without a prefix, the form ParseFault reads back: 7 becomes "07". Bits above the low
// eight are dropped.
std::string Hex(int byte) {
  constexpr char kDigits[] = "0123456789abcdef";
  return {kDigits[(byte >> 4) & 0xF], kDigits[byte & 0xF]};
}

}  // namespace

// Returns nothing for an unknown name, a wrong count of numbers, a malformed number or a refused
// value. For example, "flip-byte:3:10:0f" gives index 3, offset 10 and value 15.
std::optional<Fault> ParseFault(std::string_view text) {
  const std::size_t colon = text.find(':');
  const std::string_view name = text.substr(0, colon);
  for (const Form& form : kForms) {
    if (form.name != name) continue;
    std::string_view rest = colon == std::string_view::npos ? "" : text.substr(colon + 1);
    bool always = false;
    // The word has to go before the rest is split, since the parts are parsed as numbers.
    // "read-flip:always" has no number before the word, does not match the suffix with its colon,
    // and is refused below as a bad number.
    if (form.kind == FaultKind::ReadFlip && rest.ends_with(kAlways)) {
      always = true;
      rest.remove_suffix(kAlways.size());
    }
    // The only form whose argument is a word, so it returns here and never reaches the number
    // parsing.
    if (form.kind == FaultKind::HangupAt) {
      for (std::size_t stage = 0; stage < std::size(kStageNames); ++stage) {
        if (colon != std::string_view::npos && rest == kStageNames[stage]) {
          return Fault{form.kind, static_cast<int>(stage), 0, 1};
        }
      }
      return std::nullopt;
    }
    std::vector<std::string_view> parts;
    if (colon != std::string_view::npos) {
      // Empty parts are kept: "3::5" splits into "3", "" and "5", and a name followed by a bare
      // colon yields one empty part. Thus "no-c:" fails the count check, and "short-read:" fails
      // as an empty number.
      for (;;) {
        const std::size_t next = rest.find(':');
        parts.push_back(rest.substr(0, next));
        if (next == std::string_view::npos) break;
        rest = rest.substr(next + 1);
      }
    }
    const int n = static_cast<int>(parts.size());
    // From here on the required numbers are known to exist, so the switch checks n only before it
    // reads an optional one.
    if (n < form.numbers_min || n > form.numbers_max) return std::nullopt;
    std::vector<int> numbers;
    for (int i = 0; i < n; ++i) {
      const std::string_view part = parts[static_cast<std::size_t>(i)];
      // Hex applies to the last position the form allows, not to the last number given: in
      // "extra-byte:3:10" the 10 is a decimal offset, and only a third number would be hex.
      const bool hex = form.hex_last && i == form.numbers_max - 1;
      int value = 0;
      const auto [end, error] =
          std::from_chars(part.data(), part.data() + part.size(), value, hex ? 16 : 10);
      // The whole part must be consumed, which refuses "12x" and "0x1f". Overflow comes back as an
      // error, and a minus sign is accepted by from_chars, hence the test for negative values.
      if (part.empty() || error != std::errc() || end != part.data() + part.size() || value < 0)
        return std::nullopt;
      if (hex && (part.size() > 2 || value > 0xFF)) return std::nullopt;
      numbers.push_back(value);
    }
    // The count starts at 1, so a kind whose case below sets none can strike once.
    Fault fault{form.kind, 0, 0, 1};
    switch (form.kind) {
      case FaultKind::Noise:
        // Here, and for short-read and trickle, count carries a quantity (bytes or milliseconds)
        // and not the number of strikes left.
        fault.count = numbers[0];
        break;
      case FaultKind::ShortRead:
        fault.count = n > 0 ? numbers[0] : kDefaultShortReadBytes;
        break;
      case FaultKind::ReadShort:
        fault.index = numbers[0];
        fault.value = n > 1 ? numbers[1] : kDefaultShortReadBytes;
        if (fault.value >= kReadBytes) return std::nullopt;
        break;
      case FaultKind::ReadFlip:
        fault.index = numbers[0];
        fault.always = always;
        break;
      case FaultKind::NakBlock:
      case FaultKind::BadChecksum:
        fault.index = numbers[0];
        fault.count = n > 1 ? numbers[1] : 1;
        break;
      case FaultKind::DropByte:
        fault.index = numbers[0];
        fault.offset = numbers[1];
        fault.count = n > 2 ? numbers[2] : 1;
        // The bytes lost all belong to the one page.
        if (fault.count < 1 || fault.offset + fault.count > kLastOffset + 1) return std::nullopt;
        break;
      case FaultKind::ExtraByte:
      case FaultKind::FlipByte:
        fault.index = numbers[0];
        fault.offset = numbers[1];
        fault.value = n > 2 ? numbers[2] : kDefaultLineByte;
        if (fault.offset > kLastOffset) return std::nullopt;
        // XOR with 0 would change nothing, so a zero mask is refused; for extra-byte a value of 00
        // is an ordinary byte and stays allowed.
        if (form.kind == FaultKind::FlipByte && fault.value == 0) return std::nullopt;
        break;
      case FaultKind::StrayReply:
        fault.index = numbers[0];
        fault.value = n > 1 ? numbers[1] : kDefaultLineByte;
        break;
      case FaultKind::GarbleReply:
        fault.index = numbers[0];
        fault.value = n > 1 ? numbers[1] : kDefaultGarbleMask;
        if (fault.value == 0) return std::nullopt;
        break;
      case FaultKind::SilentBlock:
      case FaultKind::HangupAfterPage:
      case FaultKind::ReadSilent:
      case FaultKind::ReadHangup:
        fault.index = numbers[0];
        break;
      case FaultKind::HangupInPage:
        fault.index = numbers[0];
        fault.offset = n > 1 ? numbers[1] : kDefaultHangupOffset;
        if (fault.offset > kLastOffset) return std::nullopt;
        break;
      case FaultKind::CloseInPage:
        fault.index = numbers[0];
        // Holds how many bytes of the page are taken before the close, not the position of a
        // damaged byte.
        fault.offset = numbers[1];
        if (fault.offset > kLastOffset) return std::nullopt;
        break;
      case FaultKind::HoldReply:
        fault.index = numbers[0];
        // The delay in milliseconds goes into value, because count has to remain the number of
        // strikes.
        fault.value = numbers[1];
        if (fault.value < 1 || fault.value > kLongestHoldMs) return std::nullopt;
        break;
      case FaultKind::Trickle:
        fault.count = numbers[0];
        if (fault.count < 1) return std::nullopt;
        break;
      case FaultKind::FlipAt:
      case FaultKind::ExtraAt:
        // The kinds that count the host's bytes keep the byte number in offset and leave index at
        // 0, so a lookup for them has to pass index 0. For drop-at this is also what lets
        // StrikeInRow move along the bytes.
        fault.offset = numbers[0];
        fault.value = n > 1 ? numbers[1] : kDefaultLineByte;
        if (form.kind == FaultKind::FlipAt && fault.value == 0) return std::nullopt;
        break;
      case FaultKind::DropAt:
        fault.offset = numbers[0];
        fault.count = n > 1 ? numbers[1] : 1;
        // Each byte lost moves the number on: the last one must still have one.
        if (fault.count < 1 || fault.count > std::numeric_limits<int>::max() - fault.offset)
          return std::nullopt;
        break;
      case FaultKind::HangupAtByte:
      case FaultKind::CloseAt:
        fault.offset = numbers[0];
        break;
      // Reached by the kinds that take no numbers. A new kind with numbers needs its own case, or
      // they are parsed and then silently lost.
      default:
        break;
    }
    return fault;
  }
  return std::nullopt;
}

// Looks only at the name, so it also works on text whose numbers ParseFault refused:
// "flip-at:5:00" finds the limits of flip-at.
std::string FaultLimits(std::string_view text) {
  const std::string_view name = text.substr(0, text.find(':'));
  for (const Form& form : kForms) {
    if (form.name != name) continue;
    for (const Limits& limits : kLimits) {
      if (limits.kind == form.kind) return std::string(limits.text);
    }
  }
  return {};
}

std::string FaultForms() {
  constexpr std::size_t kHelpColumn = 32;
  std::string text;
  for (const Form& form : kForms) {
    std::string usage = "  " + std::string(form.name) + std::string(form.args);
    // Pads the usage to the help column: "  noise:N" has 9 characters and grows to 32. A usage of
    // 32 or more still gets one space before its help.
    usage.resize(std::max(usage.size() + 1, kHelpColumn), ' ');
    text += usage;
    for (const char c : form.help) {
      text += c;
      // Help texts contain bare line breaks; the indentation added here lines their further lines
      // up with the first.
      if (c == '\n') text += std::string(kHelpColumn, ' ');
    }
    text += "\n";
  }
  return text;
}

// Writes a freshly parsed fault so that ParseFault reads the same fault again. Defaults are mostly
// spelled out: "bad-checksum:2" comes back as "bad-checksum:2:1". Once a fault has been struck,
// the text shows its lowered count.
std::string FaultText(const Fault& fault) {
  for (const Form& form : kForms) {
    if (form.kind != fault.kind) continue;
    std::string text(form.name);
    switch (fault.kind) {
      case FaultKind::Noise:
      case FaultKind::ShortRead:
      case FaultKind::Trickle:
        return text + ":" + std::to_string(fault.count);
      case FaultKind::HangupAt:
        // The index is checked before it is used on the name list, since a Fault can also be built
        // without ParseFault.
        if (fault.index < 0 || fault.index >= static_cast<int>(std::size(kStageNames))) return {};
        return text + ":" + std::string(kStageNames[fault.index]);
      case FaultKind::NakBlock:
      case FaultKind::BadChecksum:
        return text + ":" + std::to_string(fault.index) + ":" + std::to_string(fault.count);
      case FaultKind::DropByte:
        text += ":" + std::to_string(fault.index) + ":" + std::to_string(fault.offset);
        // A count of 1 is the default and is left out; any other is written.
        return fault.count == 1 ? text : text + ":" + std::to_string(fault.count);
      case FaultKind::HangupInPage:
      case FaultKind::CloseInPage:
        return text + ":" + std::to_string(fault.index) + ":" + std::to_string(fault.offset);
      case FaultKind::ExtraByte:
      case FaultKind::FlipByte:
        return text + ":" + std::to_string(fault.index) + ":" + std::to_string(fault.offset) + ":" +
               Hex(fault.value);
      case FaultKind::StrayReply:
      case FaultKind::GarbleReply:
        return text + ":" + std::to_string(fault.index) + ":" + Hex(fault.value);
      case FaultKind::SilentBlock:
      case FaultKind::HangupAfterPage:
      case FaultKind::ReadSilent:
      case FaultKind::ReadHangup:
        return text + ":" + std::to_string(fault.index);
      case FaultKind::ReadShort:
      case FaultKind::HoldReply:
        return text + ":" + std::to_string(fault.index) + ":" + std::to_string(fault.value);
      case FaultKind::ReadFlip:
        return text + ":" + std::to_string(fault.index) + std::string(fault.always ? kAlways : "");
      case FaultKind::FlipAt:
      case FaultKind::ExtraAt:
        return text + ":" + std::to_string(fault.offset) + ":" + Hex(fault.value);
      case FaultKind::DropAt:
        text += ":" + std::to_string(fault.offset);
        return fault.count == 1 ? text : text + ":" + std::to_string(fault.count);
      case FaultKind::HangupAtByte:
      case FaultKind::CloseAt:
        return text + ":" + std::to_string(fault.offset);
      // The kinds without numbers are fully described by their name.
      default:
        return text;
    }
  }
  return {};
}

// Does not look at the count, so a fault whose strikes are used up is still reported.
bool FaultPlan::Has(FaultKind kind) const {
  for (const Fault& fault : faults_)
    if (fault.kind == kind) return true;
  return false;
}

// Empty means no such fault, which differs from a count of 0: "short-read:0" is a real fault that
// asks for silence. With several faults of the kind, the first one counts.
std::optional<int> FaultPlan::CountOf(FaultKind kind) const {
  for (const Fault& fault : faults_)
    if (fault.kind == kind) return fault.count;
  return std::nullopt;
}

// Like Has, ignores the count, and the offset as well; it uses nothing up.
bool FaultPlan::Matches(FaultKind kind, int index) const {
  for (const Fault& fault : faults_)
    if (fault.kind == kind && fault.index == index) return true;
  return false;
}

// Returns a pointer into faults_ so that the Strike methods can change the entry in place. Used-up
// faults are skipped, so of two equal entries the second takes over when the first has run out.
Fault* FaultPlan::Find(FaultKind kind, int index, int offset) {
  for (Fault& fault : faults_) {
    if (fault.kind == kind && fault.index == index && fault.offset == offset && fault.count > 0)
      return &fault;
  }
  return nullptr;
}

// Uses up one strike: with a count of 2, two matching calls return true and the third returns
// false.
bool FaultPlan::Strike(FaultKind kind, int index, int offset) {
  Fault* fault = Find(kind, index, offset);
  if (fault) --fault->count;
  return fault != nullptr;
}

// Moves the fault to the next offset after each hit, so that one entry covers consecutive bytes.
// "drop-at:10:3" hits offsets 10, 11 and 12 and ends with count 0. The offsets must be asked for
// in rising order: 11 does not match until 10 has struck.
bool FaultPlan::StrikeInRow(FaultKind kind, int index, int offset) {
  Fault* fault = Find(kind, index, offset);
  if (!fault) return false;
  --fault->count;
  ++fault->offset;
  return true;
}

// An empty result means that nothing struck; a value of 0 is a hit, as with an extra byte of 00.
std::optional<int> FaultPlan::StrikeValue(FaultKind kind, int index, int offset) {
  const std::optional<Fault> fault = StrikeFault(kind, index, offset);
  if (!fault) return std::nullopt;
  return fault->value;
}

std::optional<Fault> FaultPlan::StrikeFault(FaultKind kind, int index, int offset) {
  Fault* fault = Find(kind, index, offset);
  if (!fault) return std::nullopt;
  // Copied before the count goes down, so the caller sees the count with this strike still in it
  // and holds no pointer into the plan.
  const Fault struck = *fault;
  --fault->count;
  return struck;
}

}  // namespace tilmo::sim
