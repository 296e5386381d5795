// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <stdexcept>
#include <string>

#include "app/window_settings.h"

namespace tilmo {

// The key under the current user's root that holds the dialog's settings.
inline constexpr char kUserSettingsKey[] = "Software\\Corvane\\Tilmo";
// The one section of the settings, a subkey of that key.
inline constexpr char kSettingsSection[] = "window";

// A settings value that the registry would not give or take; the text says which and why.
class RegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Section "window" of a registry key under the current user's root, value by value: integers
// as double words, texts zero-terminated. An integer already stored as text is read as
// decimal text (the default when it is not a number) and written back as text. A value of a
// type that cannot be read as asked, and a value that cannot be written, throw RegistryError.
class RegistrySettings final : public SettingsValues {
 public:
  // Opens the key with full access, creating it if it is missing; throws RegistryError when
  // it can be neither opened nor created.
  explicit RegistrySettings(const std::string& key_path = kUserSettingsKey,
                            const std::string& section = kSettingsSection);
  ~RegistrySettings() override;
  RegistrySettings(const RegistrySettings&) = delete;
  RegistrySettings& operator=(const RegistrySettings&) = delete;

  int ReadInteger(const std::string& name, int default_value) override;
  void WriteInteger(const std::string& name, int value) override;
  std::string ReadString(const std::string& name, const std::string& default_value) override;
  void WriteString(const std::string& name, const std::string& value) override;

 private:
  // The kind of a stored value, and its bytes; the kind is zero when the value is missing.
  struct Stored {
    unsigned long type = 0;
    std::string bytes;
  };
  Stored Query(const std::string& name) const;
  void Set(const std::string& name, unsigned long type, const std::string& bytes);

  std::string key_path_;
  std::string section_;
  void* key_ = nullptr;  // the key's HKEY, kept out of this header
};

}  // namespace tilmo
