// SPDX-License-Identifier: GPL-2.0-or-later
#include "channel/linux/serial_kind.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "channel/connection_name.h"
#include "channel/linux/port_details.h"
#include "channel/linux/port_holder.h"
#include "channel/serial_io.h"

namespace tilmo {

namespace {

namespace fs = std::filesystem;

// A serial8250 line that was registered without finding a UART reports type 0.
bool HasNoUart(const fs::path& entry) {
  std::ifstream type(entry / "type");
  int value = -1;
  return type >> value && value == 0;
}

}  // namespace

void ListComPortsIn(const std::string& tty_class_dir, const std::string& dev_dir,
                    std::vector<std::string>& list, bool sort) {
  std::error_code ec;
  for (fs::directory_iterator it(tty_class_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path entry = it->path();
    // Virtual terminals, pseudo-terminals and the console have no driver behind them.
    if (!fs::exists(entry / "device" / "driver", ec)) continue;
    if (HasNoUart(entry)) continue;
    std::string path = dev_dir + "/" + entry.filename().string();
    if (!IsListableName(path)) continue;
    list.push_back(std::move(path));
  }
  if (sort) std::stable_sort(list.begin(), list.end(), LessIgnoringCase);
}

SerialKind::SerialKind(std::string tty_class_dir, std::string dev_dir)
    : tty_class_dir_(std::move(tty_class_dir)), dev_dir_(std::move(dev_dir)) {}

std::vector<ConnectionEntry> SerialKind::List() const {
  std::vector<std::string> ports;
  ListComPortsIn(tty_class_dir_, dev_dir_, ports, true);
  std::vector<ConnectionEntry> entries;
  for (std::string& port : ports) {
    ConnectionEntry entry{port, ConnectionKind::Serial, Access(port)};
    // Only the lock table, never a trial open: opening a port raises its modem lines, which
    // resets many boards.
    if (!entry.access) {
      if (const std::optional<PortHold> hold = LockedPortHold(SerialDevicePath(port))) {
        entry.access = std::make_error_code(std::errc::device_or_resource_busy);
        entry.holder = hold->holder;
      }
    }
    entry.details = ReadPortDetails(fs::path(tty_class_dir_) / fs::path(port).filename());
    entry.details.by_id = ByIdName(fs::path(dev_dir_) / "serial" / "by-id", port);
    entries.push_back(std::move(entry));
  }
  return entries;
}

OpenResult SerialKind::Open(const std::string& name) const {
  auto io = std::make_unique<TRS232IO>();
  if (io->Open(name)) return {std::move(io)};
  ConnectionObstacle obstacle = io->OpenObstacle();
  // The refusal does not say whose hold it met: the lock table or /proc may.
  if (obstacle.what == ConnectionObstacle::What::Held) {
    obstacle.holder = PortHolderName(obstacle.where);
  }
  return {nullptr, std::move(obstacle)};
}

std::error_code SerialKind::Access(const std::string& name) const {
  // A device that is missing is the open's to report; here only the rights count.
  const std::string path = SerialDevicePath(name);
  if (::access(path.c_str(), F_OK) != 0) return {};
  if (::access(path.c_str(), R_OK | W_OK) == 0) return {};
  return {errno, std::system_category()};
}

ConnectionObstacle SerialKind::Obstacle(const std::string& name) const {
  using What = ConnectionObstacle::What;
  const std::string path = SerialDevicePath(name);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {What::DeviceMissing, path};
    return {What::NoRights, path, {errno, std::system_category()}};
  }
  if (!S_ISCHR(st.st_mode)) return {What::NotADevice, path};
  if (const std::error_code access = Access(name)) return {What::NoRights, path, access};
  if (const std::optional<PortHold> hold = FindPortHold(path)) {
    return {What::Held, path, {}, hold->holder};
  }
  return {What::Unknown, path};
}

}  // namespace tilmo
