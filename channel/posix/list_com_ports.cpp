/*
 * Turns sysfs tty entries into /dev paths, dropping those without a driver, with UART type 0 or
 * with an unlistable name, and appends the rest to the caller's list.
 */
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "channel/connection_list.h"
#include "channel/connection_name.h"

namespace tilmo {

namespace {

namespace fs = std::filesystem;

// A serial8250 line that was registered without finding a UART reports type 0.
bool HasNoUart(const fs::path& entry) {
  std::ifstream type(entry / "type");
  int value = -1;
  // A missing or non-numeric type file keeps the port; the extraction is tested first because a
  // failed parse stores 0.
  return type >> value && value == 0;
}

bool LessNoCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(),
      [](unsigned char x, unsigned char y) { return std::tolower(x) < std::tolower(y); });
}

}  // namespace

void ListComPortsIn(const std::string& tty_class_dir, std::vector<std::string>& list, bool sort) {
  std::error_code ec;
  // A directory that cannot be opened sets ec, so the loop never starts and nothing is added.
  for (fs::directory_iterator it(tty_class_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path entry = it->path();
    // Virtual terminals, pseudo-terminals and the console have no driver behind them.
    if (!fs::exists(entry / "device" / "driver", ec)) continue;
    if (HasNoUart(entry)) continue;
    std::string path = "/dev/" + entry.filename().string();
    if (!IsListableName(path)) continue;
    list.push_back(std::move(path));
  }
  // Also reorders entries the caller already had; compared as text, /dev/ttyS10 comes before
  // /dev/ttyS2.
  if (sort) std::stable_sort(list.begin(), list.end(), LessNoCase);
}

void ListComPorts(std::vector<std::string>& list, bool sort) {
  ListComPortsIn("/sys/class/tty", list, sort);
}

}  // namespace tilmo
