// SPDX-License-Identifier: GPL-2.0-or-later
#include "channel/win32/port_devices.h"

// clang-format off
#include <windows.h>
#include <cfgmgr32.h>
#include <devpropdef.h>
#include <setupapi.h>
// clang-format on

#include <algorithm>
#include <cctype>
#include <string>

namespace tilmo {

namespace {

// The Ports device class and the COM port interface; a modem or a virtual port may sit
// outside the class and still offer the interface.
const GUID kPortsClass = {
    0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
const GUID kComPortInterface = {
    0x86e0d1e0, 0x8089, 0x11d0, {0x9c, 0xe4, 0x08, 0x00, 0x3e, 0x30, 0x1f, 0x73}};
// The product string that the device reported to its bus (the USB device's own).
const DEVPROPKEY kBusReportedDescription = {
    {0x540b947e, 0x8b40, 0x45bc, {0xa8, 0xa2, 0x6a, 0x0b, 0x89, 0x4c, 0xbd, 0xa2}}, 4};

// Far enough up for a port below an interface of a composite USB device.
constexpr int kAncestors = 3;

// Converts in two calls, the first to measure and the second to fill. The length is passed
// explicitly, so no terminator is counted or written: "COM3" goes in as 4 characters and comes out
// as 4 bytes. Zero length returns early because the system call rejects it, and a failed
// conversion gives an empty text.
std::string Utf8(const wchar_t* text, std::size_t length) {
  if (length == 0) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                         nullptr, nullptr);
  if (size <= 0) return {};
  std::string result(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), result.data(), size, nullptr,
                        nullptr);
  return result;
}

// The texts of a zero-separated list; a single text is a list of one.
std::vector<std::string> Texts(const std::wstring& data) {
  std::vector<std::string> texts;
  std::size_t start = 0;
  while (start < data.size()) {
    std::size_t end = data.find(L'\0', start);
    if (end == std::wstring::npos) end = data.size();
    // An empty text ends the list. For "A\0B\0\0" the texts start at 0 and 2, then start and end
    // are both 4 and the loop stops; the spare zeros that the property readers leave at the end
    // stop it the same way.
    if (end == start) break;
    texts.push_back(Utf8(data.data() + start, end - start));
    start = end + 1;
  }
  return texts;
}

std::string FirstText(const std::wstring& data) {
  const std::vector<std::string> texts = Texts(data);
  return texts.empty() ? std::string() : texts.front();
}

// Destroys the device information set when it goes.
class DeviceSet {
 public:
  DeviceSet(const GUID& guid, DWORD flags)
      : set_(::SetupDiGetClassDevsW(&guid, nullptr, nullptr, flags)) {}
  ~DeviceSet() {
    if (set_ != INVALID_HANDLE_VALUE) ::SetupDiDestroyDeviceInfoList(set_);
  }
  // A copy would destroy the same set a second time.
  DeviceSet(const DeviceSet&) = delete;
  DeviceSet& operator=(const DeviceSet&) = delete;
  HDEVINFO Get() const { return set_; }

 private:
  HDEVINFO set_;
};

// Asks twice: the first call has no buffer and is expected to fail, but it reports the type and
// the size in bytes. A missing property leaves the size at 0, and that, a type other than text or
// a failed second call all give an empty result.
std::wstring RegistryProperty(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
  DWORD type = 0, needed = 0;
  ::SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type, nullptr, 0, &needed);
  if (needed == 0 || (type != REG_SZ && type != REG_MULTI_SZ)) return {};
  // The size is in bytes and the buffer in characters, with one more as a spare zero: "COM3" with
  // its terminator needs 10 bytes, so 10 / 2 + 1 = 6 characters. The text therefore ends in a zero
  // even if the stored value has none.
  std::wstring data(needed / sizeof(wchar_t) + 1, L'\0');
  if (!::SetupDiGetDeviceRegistryPropertyW(
          set, &device, property, &type, reinterpret_cast<BYTE*>(data.data()),
          static_cast<DWORD>(data.size() * sizeof(wchar_t)), nullptr)) {
    return {};
  }
  return data;
}

// Works in the same two steps as RegistryProperty, but through the device property call, since
// this text is addressed by a property key and not by a registry property number.
std::wstring BusDescription(HDEVINFO set, SP_DEVINFO_DATA& device) {
  DEVPROPTYPE type = 0;
  DWORD needed = 0;
  ::SetupDiGetDevicePropertyW(set, &device, &kBusReportedDescription, &type, nullptr, 0, &needed,
                              0);
  if (needed == 0 || type != DEVPROP_TYPE_STRING) return {};
  std::wstring data(needed / sizeof(wchar_t) + 1, L'\0');
  if (!::SetupDiGetDevicePropertyW(set, &device, &kBusReportedDescription, &type,
                                   reinterpret_cast<BYTE*>(data.data()),
                                   static_cast<DWORD>(data.size() * sizeof(wchar_t)), nullptr, 0)) {
    return {};
  }
  return data;
}

std::string InstanceId(HDEVINFO set, SP_DEVINFO_DATA& device) {
  wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
  if (!::SetupDiGetDeviceInstanceIdW(set, &device, id, MAX_DEVICE_ID_LEN + 1, nullptr)) return {};
  return Utf8(id, ::wcsnlen(id, MAX_DEVICE_ID_LEN));
}

// Climbs one parent at a time, nearest first, and keeps what it has when a step fails. The order
// matters: UsbDeviceId walks this list upwards and stops at the first entry that is neither a USB
// device nor an interface of one.
std::vector<std::string> AncestorIds(DEVINST device) {
  std::vector<std::string> ids;
  for (int level = 0; level < kAncestors; ++level) {
    DEVINST parent = 0;
    if (::CM_Get_Parent(&parent, device, 0) != CR_SUCCESS) break;
    wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
    if (::CM_Get_Device_IDW(parent, id, MAX_DEVICE_ID_LEN + 1, 0) != CR_SUCCESS) break;
    ids.push_back(Utf8(id, ::wcsnlen(id, MAX_DEVICE_ID_LEN)));
    device = parent;
  }
  return ids;
}

// The "PortName" value of the device's own key: the COM port it is.
std::string PortName(HDEVINFO set, SP_DEVINFO_DATA& device) {
  const HKEY key = ::SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
  // Both values are checked because this call reports failure as INVALID_HANDLE_VALUE, not as
  // null.
  if (key == reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE) || key == nullptr) return {};
  wchar_t name[64] = {};
  DWORD type = 0;
  // One character is held back, so the zeroed buffer stays terminated even if the stored value is
  // not. A value longer than these 126 bytes makes the query fail, and the port then counts as
  // having no name.
  DWORD size = sizeof(name) - sizeof(wchar_t);
  const LONG result =
      ::RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
  ::RegCloseKey(key);
  if (result != ERROR_SUCCESS || type != REG_SZ) return {};
  // The query has set size to the bytes it stored: for "COM3" with its terminator 10, so at most 5
  // characters are searched and 4 are kept.
  return Utf8(name, ::wcsnlen(name, size / sizeof(wchar_t)));
}

// Compares without regard to case and over both full lengths, so "com3" matches "COM3" but "COM1"
// does not match "COM10".
bool Listed(const std::vector<PortDeviceRecord>& records, const std::string& port) {
  return std::any_of(records.begin(), records.end(), [&port](const PortDeviceRecord& record) {
    return std::equal(
        port.begin(), port.end(), record.port_name.begin(), record.port_name.end(),
        [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
  });
}

void ReadSet(const DeviceSet& set, std::vector<PortDeviceRecord>& records) {
  if (set.Get() == INVALID_HANDLE_VALUE) return;
  SP_DEVINFO_DATA device{};
  // The enumeration fails unless the structure's size is set beforehand.
  device.cbSize = sizeof(device);
  for (DWORD index = 0; ::SetupDiEnumDeviceInfo(set.Get(), index, &device); ++index) {
    PortDeviceRecord record;
    // Read first, as it decides whether the device is kept; a name that could not be read is empty
    // and fails the "COM" test too.
    record.port_name = PortName(set.Get(), device);
    // A parallel port shares the class; a device already read through the class is not
    // read again through the interface.
    if (!record.port_name.starts_with("COM") || Listed(records, record.port_name)) continue;
    record.instance_id = InstanceId(set.Get(), device);
    record.ancestor_ids = AncestorIds(device.DevInst);
    record.hardware_ids = Texts(RegistryProperty(set.Get(), device, SPDRP_HARDWAREID));
    record.service = FirstText(RegistryProperty(set.Get(), device, SPDRP_SERVICE));
    record.manufacturer = FirstText(RegistryProperty(set.Get(), device, SPDRP_MFG));
    record.bus_description = FirstText(BusDescription(set.Get(), device));
    record.description = FirstText(RegistryProperty(set.Get(), device, SPDRP_DEVICEDESC));
    record.friendly_name = FirstText(RegistryProperty(set.Get(), device, SPDRP_FRIENDLYNAME));
    records.push_back(std::move(record));
  }
}

}  // namespace

// The class is read first, so a port found in both sets keeps its record from there and the second
// pass adds only new names. DIGCF_DEVICEINTERFACE makes the GUID count as an interface rather than
// a setup class, and DIGCF_PRESENT leaves out devices that are not plugged in now. Each temporary
// set lives until its ReadSet call returns.
std::vector<PortDeviceRecord> ReadPortDevices() {
  std::vector<PortDeviceRecord> records;
  ReadSet(DeviceSet(kPortsClass, DIGCF_PRESENT), records);
  ReadSet(DeviceSet(kComPortInterface, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE), records);
  return records;
}

}  // namespace tilmo
