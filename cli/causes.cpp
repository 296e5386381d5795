// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/causes.h"

#include <cstdio>

#include "cli/port_choice.h"
#include "cli/texts.h"

namespace tilmo::cli {

namespace {

using What = ConnectionObstacle::What;

// The mask drops the file-type bits and leaves at most four octal digits, which fit the buffer
// with their terminator: 040750 gives "0750".
std::string Octal(unsigned mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode & 07777u);
  return text;
}

// Words the rule that the emulator directory broke. None and Missing name no broken rule and share
// the general sentence at the end.
std::string BrokenRule(const ConnectionObstacle& obstacle) {
  switch (obstacle.dir_fault) {
    case DirFault::SymbolicLink:
      return "it is a symbolic link";
    case DirFault::NotADirectory:
      return "it is not a directory";
    case DirFault::OtherOwner:
      return "it belongs to user " + std::to_string(obstacle.owner) + ", not to you";
    case DirFault::SharedRights:
      return "group or others have rights on it (mode " + Octal(obstacle.mode) + ")";
    case DirFault::None:
    case DirFault::Missing:
      break;
  }
  return "it is not one of yours";
}

std::string HeldText(const std::string& holder) {
  return holder.empty() ? "held by another program" : "held by another program: " + holder;
}

// The sentence itself, without the program's name in front; empty when nothing is known.
std::string Cause(const std::string& port, const ConnectionObstacle& obstacle) {
  const std::string& where = obstacle.where;
  switch (obstacle.what) {
    case What::Unknown:
    case What::NoRights:  // the hint, or the system's word, below
      return {};
    case What::DeviceMissing:
      return where + " does not exist; \"tilmo-cli list\" shows the connections there are";
    case What::NotADevice:
      return where + " is not a serial device";
    case What::Held:
      return where + " is " + HeldText(obstacle.holder) + "; close it there and try again";
    // For the pipe cases `where` is the directory and `port` the name inside it; for the device
    // cases above, `where` is the device itself.
    case What::PipeMissing:
      return "the emulator pipe " + port + " does not exist in " + where;
    case What::DirIgnored:
      return "the emulator directory " + where +
             " is not private and was ignored: " + BrokenRule(obstacle);
    case What::NotASocket:
      return where + "/" + port + " is not an emulator's socket";
    case What::NoAnswer:
      return "no emulator answers on the pipe " + port + " in " + where;
  }
  return {};
}

}  // namespace

// Missing rights are handled apart, because their text comes from PermissionHint or, failing that,
// from the system's message. A hint is returned as it stands, while the other lines get the
// program's prefix here.
std::string CauseLine(const std::string& port, const ConnectionObstacle& obstacle) {
  if (obstacle.what == What::NoRights) {
    const std::string hint = PermissionHint(port, obstacle.error);
    if (!hint.empty()) return hint;
    return std::string(kProgramPrefix) + "you may not open " + obstacle.where + ": " +
           obstacle.error.message();
  }
  std::string cause = Cause(port, obstacle);
  // Tested before the suggestion is added, so that an unknown cause gives no line at all rather
  // than a bare "did you mean".
  if (cause.empty()) return {};
  if (!obstacle.suggestion.empty()) cause += "; did you mean " + obstacle.suggestion + "?";
  return kProgramPrefix + cause;
}

std::string ListedCause(const ConnectionEntry& entry) {
  // An error code of zero means that nothing stands in the way of opening.
  if (!entry.access) return {};
  // Comparing with std::errc goes through the error category's mapping, so the system's own code
  // for "busy" need not be named.
  if (entry.access == std::errc::device_or_resource_busy) return HeldText(entry.holder);
  // Comes before the permission hint, so that a leftover gets the advice to restart the emulator
  // and not one about rights.
  if (entry.LeftBehind()) {
    return "no emulator listens on it: left behind by one that ended; start the emulator again";
  }
  const std::string hint = PermissionHint(entry.name, entry.access);
  if (!hint.empty()) return hint;
  return "may not be opened: " + entry.access.message();
}

}  // namespace tilmo::cli
