// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/port_choice.h"

#include <cstdio>
#include <cstdlib>
#include <set>

#include "channel/connection_name.h"
#include "channel/serial_io.h"
#include "cli/port_filter.h"
#include "platform/port_identity.h"

namespace tilmo::cli {

// Settles which connection a command uses, and words the advice when none can be picked or opened.
// ChoosePort tries its sources in order of precedence and returns at the first that decides; the
// result carries either a name or a refusal. A name given by the user or the environment is taken
// as it stands, without a look at the list. RepeatedPort and PermissionHint work on names alone
// and share no state with it.
PortChoice ChoosePort(const std::optional<std::string>& requested,
                      const std::string& from_environment,
                      const std::vector<ConnectionEntry>& listed) {
  if (requested) return {*requested, {}, {}};
  if (!from_environment.empty()) {
    return {from_environment, {}, std::string("from ") + kPortVariable};
  }
  if (listed.empty()) {
    return {std::nullopt,
            "no connection found: plug in the calculator's serial adapter or start an emulator, "
            "or name one with --port",
            {}};
  }
  // A pipe that nothing listens on is never the calculator.
  std::vector<ConnectionEntry> live = listed;
  // Only the copy is thinned: `listed` stays whole, because the messages below still name the
  // pipes left out here.
  std::erase_if(live, [](const ConnectionEntry& entry) { return entry.LeftBehind(); });
  std::string left_behind;
  for (const ConnectionEntry& entry : listed) {
    if (entry.LeftBehind()) left_behind += (left_behind.empty() ? "" : ", ") + entry.name;
  }
  if (live.empty()) {
    return {std::nullopt,
            "no connection found: nothing listens on " + left_behind +
                " (left behind by an emulator that ended); start the emulator or plug in the "
                "calculator's serial adapter, or name one with --port",
            {}};
  }
  // Added to the reason of an automatic choice, so that the user sees which pipes were passed
  // over.
  const std::string beside = left_behind.empty() ? "" : "; nothing listens on " + left_behind;
  std::vector<std::string> candidates;
  for (const ConnectionEntry& entry : live) {
    if (MayBeCalculator(entry)) candidates.push_back(entry.name);
  }
  // One USB adapter beside two built-in ports gives one candidate among three live entries: the
  // adapter is chosen, with the second wording. The first is kept for a list where nothing else
  // was live.
  if (candidates.size() == 1) {
    return {candidates.front(),
            {},
            (live.size() == 1 ? "the only connection listed"
                              : "the only USB serial adapter or emulator pipe listed") +
                beside};
  }
  // A lone built-in port is still taken, as there is nothing to confuse it with. Two of them with
  // no candidate go on to the refusal.
  if (candidates.empty() && live.size() == 1) {
    return {live.front().name, {}, "the only connection listed" + beside};
  }
  // Reached with two or more candidates, or with none and at least two live entries.
  std::string refusal = std::string("several connections found; choose one with --port (or set ") +
                        kPortVariable + "):";
  // The ones that can be a calculator's first: the built-in ports are seldom meant.
  for (const ConnectionEntry& entry : live) {
    if (MayBeCalculator(entry)) refusal += "\n  " + entry.name;
  }
  for (const ConnectionEntry& entry : live) {
    if (!MayBeCalculator(entry)) refusal += "\n  " + entry.name + " (built in)";
  }
  for (const ConnectionEntry& entry : listed) {
    if (entry.LeftBehind()) refusal += "\n  " + entry.name + " (nothing listens on it)";
  }
  return {std::nullopt, refusal, {}};
}

std::string PortFromEnvironment() {
  const char* value = std::getenv(kPortVariable);
  // getenv gives null for an unset variable, which a std::string must not be built from. Unset and
  // set to nothing come out alike, and ChoosePort passes over both.
  return value ? value : "";
}

std::optional<std::string> RepeatedPort(const std::vector<std::string>& ports) {
  std::set<std::string> seen;
  for (const std::string& port : ports) {
    // The two kinds of key apart, so that no spelling can pass for an identity.
    std::string key;
    if (const std::optional<std::string> identity = platform::PortIdentity(port)) {
      key = "port " + *identity;
    } else {
      // Serial names are compared as device paths, so COM3 and /dev/COM3 give one key; a pipe's
      // name is compared as written.
      key = "name " +
            (ConnectionKindOf(port) == ConnectionKind::Serial ? SerialDevicePath(port) : port);
    }
    // insert reports false when the key is already there. The name returned is the later one, in
    // the spelling the user gave it.
    if (!seen.insert(key).second) return port;
  }
  return std::nullopt;
}

std::string PermissionHint(const std::string& name, std::error_code access) {
  // Tested before the owner is looked up, since only a serial name has a device path to ask about.
  // The overload tests it again because it can be called directly.
  if (ConnectionKindOf(name) != ConnectionKind::Serial) return {};
  return PermissionHint(name, access, platform::DeviceOwnerOf(SerialDevicePath(name)));
}

std::string PermissionHint(const std::string& name, std::error_code access,
                           const std::optional<platform::DeviceOwner>& owner) {
  // Any other error, and success too, gets no hint: group rights would not explain it.
  if (access != std::errc::permission_denied && access != std::errc::operation_not_permitted) {
    return {};
  }
  if (ConnectionKindOf(name) != ConnectionKind::Serial) return {};
  const std::string head = "hint: you may not open " + name;
  if (!owner) {
    return head +
           "; serial ports usually belong to the group dialout. Add yourself to it with "
           "\"sudo usermod -aG dialout $USER\", then log in again.";
  }
  constexpr unsigned kGroupReadWrite = 060;
  char mode[8];
  // The mask drops the file type bits and leaves at most four octal digits, so the text fits the
  // buffer: 020660 is shown as 0660.
  std::snprintf(mode, sizeof mode, "%04o", owner->mode & 07777u);
  // Joining root's group would hand out far more than one port.
  if ((owner->mode & kGroupReadWrite) == kGroupReadWrite && owner->group != "root") {
    return head + "; it belongs to the group " + owner->group + " (mode " + mode +
           "). Add yourself to it with \"sudo usermod -aG " + owner->group +
           " $USER\", then log in again.";
  }
  // Also reached when the group has only one of the two rights: mode 0640 leaves 040 of the 060
  // asked for, and joining that group would not allow writing.
  return head + "; it belongs to user " + owner->user + " and group " + owner->group + " (mode " +
         mode +
         "), and no group you could join may open it. A udev rule that gives it a group with "
         "read and write rights (GROUP=\"dialout\", MODE=\"0660\") gives access: ask "
         "the administrator.";
}

}  // namespace tilmo::cli
