// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <map>
#include <string>
#include <variant>
#include <vector>

#include "app/window_settings.h"

namespace tilmo::test {

// A store that keeps each value's kind and logs every read and write by name.
class MapStore final : public SettingsValues {
 public:
  std::map<std::string, std::variant<int, std::string>> values;
  // Reads and writes share this one list in call order and nothing here empties it, so compare it
  // before making further calls.
  std::vector<std::string> log;

  int ReadInteger(const std::string& name, int default_value) override {
    log.push_back("read " + name);
    // Uses find, not operator[], so reading a missing name adds no entry; the miss is still
    // logged.
    const auto found = values.find(name);
    // No conversion between kinds: a value kept as the text "120" makes std::get throw
    // std::bad_variant_access.
    return found == values.end() ? default_value : std::get<int>(found->second);
  }
  void WriteInteger(const std::string& name, int value) override {
    log.push_back("write " + name);
    values[name] = value;
  }
  std::string ReadString(const std::string& name, const std::string& default_value) override {
    log.push_back("read " + name);
    const auto found = values.find(name);
    return found == values.end() ? default_value : std::get<std::string>(found->second);
  }
  void WriteString(const std::string& name, const std::string& value) override {
    log.push_back("write " + name);
    // Replaces the kind along with the value, so a later ReadInteger of this name throws.
    values[name] = value;
  }
};

}  // namespace tilmo::test
