// SPDX-License-Identifier: GPL-2.0-or-later
#include "channel/win32/serial_kind.h"

#include <windows.h>

#include <algorithm>
#include <cctype>

#include "channel/connection_name.h"
#include "channel/serial_io.h"
#include "channel/win32/serial_port_check.h"

namespace tilmo {

namespace {

// Lists serial ports from the registry's map, joins what the device manager records about them,
// and opens one by name. List() takes the map reader's values, filters and sorts them through
// AppendComPorts, then looks each port up in the device records without regard to letter case.
// Open() leaves the work to a TRS232IO and hands back either that object or the obstacle it met,
// while Obstacle() makes a short open of its own. The two readers given to the constructor are the
// only state, so each List() call asks again.
bool EqualNoCase(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    return std::tolower(x) == std::tolower(y);
  });
}

// Closes a registry key when it goes.
class ScopedKey {
 public:
  ScopedKey(HKEY root, const char* path) {
    // Null marks a key that did not open; the destructor and ReadSerialDeviceMap both test for it.
    if (::RegOpenKeyExA(root, path, 0, KEY_READ, &key_) != ERROR_SUCCESS) key_ = nullptr;
  }
  ~ScopedKey() {
    if (key_ != nullptr) ::RegCloseKey(key_);
  }
  // A copy would close the same handle a second time.
  ScopedKey(const ScopedKey&) = delete;
  ScopedKey& operator=(const ScopedKey&) = delete;
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

std::vector<std::string> ReadSerialDeviceMap() {
  std::vector<std::string> values;
  const ScopedKey map(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM");
  if (map.Get() == nullptr) return values;
  DWORD count = 0, longest_name = 0, longest_data = 0;
  if (::RegQueryInfoKeyA(map.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                         &longest_name, &longest_data, nullptr, nullptr) != ERROR_SUCCESS) {
    return values;
  }
  // The longest name is reported without its terminator, but RegEnumValueA needs room for it: 15
  // characters take a buffer of 16.
  std::string name(longest_name + 1, '\0');
  std::string data(longest_data + 1, '\0');
  for (DWORD i = 0; i < count; ++i) {
    // Both sizes are set anew in each pass, because the call overwrites them with the lengths it
    // read. Left alone, a short value would shrink the room offered to the next one, which would
    // then fail and be skipped.
    DWORD name_size = static_cast<DWORD>(name.size());
    DWORD data_size = static_cast<DWORD>(data.size());
    DWORD type = 0;
    if (::RegEnumValueA(map.Get(), i, name.data(), &name_size, nullptr, &type,
                        reinterpret_cast<BYTE*>(data.data()), &data_size) != ERROR_SUCCESS) {
      continue;
    }
    if (type != REG_SZ) continue;
    // The stored text may or may not carry its terminator.
    std::string value(data.data(), data_size);
    // Five bytes "COM3\0" become the four characters "COM3"; with the terminator kept, the name
    // would equal no other.
    value.resize(value.find('\0') == std::string::npos ? value.size() : value.find('\0'));
    values.push_back(std::move(value));
  }
  return values;
}

void AppendComPorts(const std::vector<std::string>& map_values, std::vector<std::string>& list,
                    bool sort) {
  for (const std::string& value : map_values) {
    if (value.starts_with("COM") && IsListableName(value)) list.push_back(value);
  }
  if (sort) std::stable_sort(list.begin(), list.end(), LessIgnoringCase);
}

SerialKind::SerialKind(SerialMapReader reader, PortDeviceReader devices)
    : reader_(std::move(reader)), devices_(std::move(devices)) {}

std::vector<ConnectionEntry> SerialKind::List() const {
  std::vector<std::string> ports;
  AppendComPorts(reader_(), ports, true);
  std::vector<ConnectionEntry> entries;
  if (ports.empty()) return entries;
  // The device manager is asked once for all ports, and only when the map names any.
  const std::vector<PortDeviceRecord> records = devices_();
  for (std::string& port : ports) {
    ConnectionEntry entry{std::move(port), ConnectionKind::Serial, {}};
    const auto record = std::find_if(
        records.begin(), records.end(),
        [&entry](const PortDeviceRecord& r) { return EqualNoCase(r.port_name, entry.name); });
    // A port without a record is still listed, with its details empty.
    if (record != records.end()) entry.details = DetailsFromRecord(*record);
    entries.push_back(std::move(entry));
  }
  return entries;
}

OpenResult SerialKind::Open(const std::string& name) const {
  auto io = std::make_unique<TRS232IO>();
  if (io->Open(name)) return {std::move(io)};
  return {nullptr, io->OpenObstacle()};
}

// Opened again as the channel opens it, and let go at once: nothing is set or written. Only a
// port that was freed in the meantime opens now, and then nothing is known.
ConnectionObstacle SerialKind::Obstacle(const std::string& name) const {
  using What = ConnectionObstacle::What;
  if (!IsSerialPortName(name)) return {What::NotADevice, name};
  HANDLE port = ::CreateFileA(SerialDevicePath(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  // The error code is taken before any other system call can replace it.
  if (port == INVALID_HANDLE_VALUE) return RefusedPortOpen(name, ::GetLastError());
  const bool is_port = IsCommunicationsDevice(port);
  ::CloseHandle(port);
  return {is_port ? What::Unknown : What::NotADevice, name};
}

}  // namespace tilmo
