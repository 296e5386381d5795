// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/device_owner.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include <cstddef>
#include <vector>

namespace tilmo::platform {

namespace {

// The name the user or group database gives an id, or the number where it has none.
template <typename Entry, typename Id>
std::string NameOf(Id id, int (*lookup)(Id, Entry*, char*, std::size_t, Entry**),
                   char* Entry::*name) {
  std::vector<char> buffer(4096);
  Entry entry{};
  Entry* found = nullptr;
  if (lookup(id, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
    return found->*name;
  }
  return std::to_string(id);
}

}  // namespace

std::optional<DeviceOwner> DeviceOwnerOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return DeviceOwner{NameOf<passwd>(st.st_uid, &::getpwuid_r, &passwd::pw_name),
                     NameOf<group>(st.st_gid, &::getgrgid_r, &group::gr_name),
                     static_cast<unsigned>(st.st_mode & 07777)};
}

}  // namespace tilmo::platform
