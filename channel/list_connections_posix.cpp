#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <memory>

#include "channel/connection_list.h"
#include "channel/emulator_dir_posix.h"
#include "channel/io_object.h"

namespace tilmo {

namespace {

bool IsDecimal(char c) {
  return c >= '0' && c <= '9';
}
bool IsHex(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// One or two characters that read whole as an integer: digits; a blank or sign and one digit;
// a hex prefix and one hex digit.
bool IsShortInteger(std::string_view text) {
  if (text.size() == 1) return IsDecimal(text[0]);
  if (text.size() != 2) return false;
  const char lead = text[0];
  const char digit = text[1];
  if (IsDecimal(lead)) return IsDecimal(digit);
  if (lead == ' ' || lead == '+' || lead == '-') return IsDecimal(digit);
  if (lead == '$' || lead == 'x' || lead == 'X') return IsHex(digit);
  return false;
}

bool IsSocket(const std::string& dir, const char* name) {
  struct stat st {};
  const std::string path = dir + "/" + name;
  return ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

bool IsEmulatorPipeName(std::string_view name) {
  if (name.size() < 3) return false;
  if (std::toupper(static_cast<unsigned char>(name[0])) != 'C' ||
      std::toupper(static_cast<unsigned char>(name[1])) != 'V') {
    return false;
  }
  return IsShortInteger(name.substr(2, 2));
}

std::vector<std::string> ListEmulatorPipesIn(const std::string& dir) {
  std::vector<std::string> pipes;
  if (!EmulatorDirTrusted(dir)) return pipes;
  const std::unique_ptr<DIR, DirCloser> listing(::opendir(dir.c_str()));
  if (!listing) return pipes;
  while (const dirent* entry = ::readdir(listing.get())) {
    // Only sockets: a lock or log file beside one must not show up as a connection.
    if (IsEmulatorPipeName(entry->d_name) && IsSocket(dir, entry->d_name)) {
      pipes.emplace_back(entry->d_name);
    }
  }
  return pipes;
}

std::vector<std::string> ListConnectionsIn(const std::string& tty_class_dir,
                                           const std::string& emulator_dir) {
  std::vector<std::string> list;
  ListComPortsIn(tty_class_dir, list, true);
  for (auto& pipe : ListEmulatorPipesIn(emulator_dir)) list.push_back(std::move(pipe));
  return list;
}

std::vector<std::string> TIOObject::ListConnections() {
  return ListConnectionsIn("/sys/class/tty", EmulatorDirPath());
}

}  // namespace tilmo
