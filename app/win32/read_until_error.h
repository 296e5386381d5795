// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <optional>
#include <string>

#include "app/win32/registry_settings.h"
#include "app/window_settings.h"

namespace tilmo {

// The settings as the dialog's start reads them: up to the first value that cannot be read.
// That value and every later one come back as their defaults, so the dialog starts with what
// was read before it; the error is kept, to be reported once the dialog is built. Writes go
// straight to the store.
class ReadUntilError final : public SettingsValues {
 public:
  explicit ReadUntilError(SettingsValues& store) : store_(store) {}

  int ReadInteger(const std::string& name, int default_value) override {
    return Read(default_value, [&] { return store_.ReadInteger(name, default_value); });
  }
  std::string ReadString(const std::string& name, const std::string& default_value) override {
    return Read(default_value, [&] { return store_.ReadString(name, default_value); });
  }
  void WriteInteger(const std::string& name, int value) override {
    store_.WriteInteger(name, value);
  }
  void WriteString(const std::string& name, const std::string& value) override {
    store_.WriteString(name, value);
  }

  // The value that could not be read, or nothing.
  const std::optional<RegistryError>& Error() const { return error_; }

 private:
  template <typename T, typename F>
  T Read(const T& default_value, F read) {
    if (error_) return default_value;
    try {
      return read();
    } catch (const RegistryError& error) {
      error_ = error;
      return default_value;
    }
  }

  SettingsValues& store_;
  std::optional<RegistryError> error_;
};

}  // namespace tilmo
