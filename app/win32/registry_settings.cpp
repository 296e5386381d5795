// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/win32/registry_settings.h"

#include <windows.h>

#include <cstring>

namespace tilmo {

namespace {

// Reads and writes named values in a subkey of one key under HKEY_CURRENT_USER. The constructor
// opens that key for the object's lifetime, while Query and Set open the subkey anew for each call
// and let OpenKey close it. The typed readers interpret what Query returns, and the writers turn
// their value into bytes for Set. Failures to open the key, read a value or write one leave
// through Fail as a RegistryError.
HKEY AsKey(void* key) {
  return static_cast<HKEY>(key);
}

// The system's words for an error code, without the line end it appends.
std::string SystemText(LONG code) {
  char text[512] = {};
  const DWORD length =
      ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
  std::string result(text, length);
  // "Access is denied." with its line end becomes "Access is denied", ready to end a longer
  // message.
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' ||
                             result.back() == ' ' || result.back() == '.')) {
    result.pop_back();
  }
  // FormatMessageA returns zero when it has no text for the code, which leaves only the number:
  // "error 12345".
  return result.empty() ? "error " + std::to_string(code) : result;
}

[[noreturn]] void Fail(const std::string& what, LONG code) {
  throw RegistryError(what + ": " + SystemText(code));
}

// Closes a registry key when it goes.
class OpenKey {
 public:
  OpenKey() = default;
  ~OpenKey() {
    if (key_ != nullptr) ::RegCloseKey(key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  // For one call that opens a key; a second one would overwrite the first handle and leave that
  // key open.
  HKEY* Out() { return &key_; }
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

bool IsText(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ;
}

// A stored text up to its terminator; a text stored without one is taken whole.
std::string TextOf(const std::string& bytes) {
  return bytes.substr(0, std::strlen(bytes.c_str()));
}

}  // namespace

RegistrySettings::RegistrySettings(const std::string& key_path, const std::string& section)
    : key_path_(key_path), section_(section) {
  // A local handle, because a constructor that throws gets no destructor call; key_ is set only on
  // success.
  HKEY key = nullptr;
  const LONG result =
      ::RegCreateKeyExA(HKEY_CURRENT_USER, key_path_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (result != ERROR_SUCCESS) {
    Fail("The settings key HKEY_CURRENT_USER\\" + key_path_ + " could not be opened", result);
  }
  key_ = key;
}

RegistrySettings::~RegistrySettings() {
  ::RegCloseKey(AsKey(key_));
}

RegistrySettings::Stored RegistrySettings::Query(const std::string& name) const {
  Stored stored;
  OpenKey section;
  // No section yet: every value is missing.
  if (::RegOpenKeyExA(AsKey(key_), section_.c_str(), 0, KEY_READ, section.Out()) != ERROR_SUCCESS) {
    return stored;
  }
  // The value may change size between the two calls; ask again until it fits.
  for (;;) {
    DWORD type = 0;
    // The first round offers no room and learns the size. A value of 5 bytes answers
    // ERROR_MORE_DATA with 5, and the second round fetches it.
    DWORD size = static_cast<DWORD>(stored.bytes.size());
    const LONG result = ::RegQueryValueExA(section.Get(), name.c_str(), nullptr, &type,
                                           reinterpret_cast<BYTE*>(stored.bytes.data()), &size);
    if (result == ERROR_FILE_NOT_FOUND) return {};
    if (result == ERROR_MORE_DATA || (result == ERROR_SUCCESS && size > stored.bytes.size())) {
      stored.bytes.resize(size);
      continue;
    }
    if (result != ERROR_SUCCESS)
      Fail("The settings value \"" + name + "\" could not be read", result);
    stored.type = type;
    // The value may have shrunk since the buffer was sized, so only the bytes delivered are kept.
    stored.bytes.resize(size);
    return stored;
  }
}

// Creates the subkey if it is missing, so the first write also makes the section.
void RegistrySettings::Set(const std::string& name, unsigned long type, const std::string& bytes) {
  OpenKey section;
  LONG result =
      ::RegCreateKeyExA(AsKey(key_), section_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, section.Out(), nullptr);
  if (result == ERROR_SUCCESS) {
    result = ::RegSetValueExA(section.Get(), name.c_str(), 0, type,
                              reinterpret_cast<const BYTE*>(bytes.data()),
                              static_cast<DWORD>(bytes.size()));
  }
  if (result != ERROR_SUCCESS)
    Fail("The settings value \"" + name + "\" could not be written", result);
}

int RegistrySettings::ReadInteger(const std::string& name, int default_value) {
  const Stored stored = Query(name);
  // REG_NONE is zero as well, so a value stored with that type counts as missing.
  if (stored.type == 0) return default_value;
  if (IsText(stored.type)) return IntegerFromText(TextOf(stored.bytes)).value_or(default_value);
  // A double word of any other size falls through to the exception.
  if (stored.type == REG_DWORD && stored.bytes.size() == sizeof(DWORD)) {
    DWORD number = 0;
    std::memcpy(&number, stored.bytes.data(), sizeof number);
    return static_cast<int>(number);
  }
  throw RegistryError("The settings value \"" + name + "\" is not a number");
}

// The stored type is queried first, so a value that cannot be read also stops the write with a
// RegistryError.
void RegistrySettings::WriteInteger(const std::string& name, int value) {
  // A number the user (or an older version) stored as text stays text.
  if (IsText(Query(name).type)) {
    WriteString(name, std::to_string(value));
    return;
  }
  // Negative numbers survive the round trip: -1 is stored as 0xFFFFFFFF, and ReadInteger casts it
  // back to -1.
  const DWORD number = static_cast<DWORD>(value);
  Set(name, REG_DWORD, std::string(reinterpret_cast<const char*>(&number), sizeof number));
}

std::string RegistrySettings::ReadString(const std::string& name,
                                         const std::string& default_value) {
  const Stored stored = Query(name);
  if (stored.type == 0) return default_value;
  if (IsText(stored.type)) return TextOf(stored.bytes);
  throw RegistryError("The settings value \"" + name + "\" is not a text");
}

// "ab" is stored as three bytes, and TextOf drops the last one when it is read.
void RegistrySettings::WriteString(const std::string& name, const std::string& value) {
  // The terminating zero is stored with the text.
  Set(name, REG_SZ, std::string(value.c_str(), value.size() + 1));
}

}  // namespace tilmo
