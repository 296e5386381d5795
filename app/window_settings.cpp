// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/window_settings.h"

#include <charconv>
#include <utility>

namespace tilmo {

namespace {

// The names of the section's values.
constexpr char kTop[] = "top";
constexpr char kWidth[] = "width";
constexpr char kLeft[] = "left";
constexpr char kHeight[] = "height";
constexpr char kRecentFiles[] = "osdownloaded";
constexpr char kLastFile[] = "lastosdownloaded";
constexpr char kConnection[] = "com";

constexpr std::string_view kBlanks = " \t\n\v\f\r";

}  // namespace

// The frame comes back just as stored, with no range check; ReadStartSettings passes it through
// PlaceFrame before use.
WindowSettings ReadWindowSettings(SettingsValues& store, const ScreenRect& designed) {
  WindowSettings settings;
  settings.frame.top = store.ReadInteger(kTop, designed.top);
  settings.frame.width = store.ReadInteger(kWidth, designed.width);
  settings.frame.left = store.ReadInteger(kLeft, designed.left);
  settings.frame.height = store.ReadInteger(kHeight, designed.height);
  // SplitLines looks into the temporary string that ReadString returns, which lives until the end
  // of this statement; the entries it returns are copies.
  settings.recent_files = SplitLines(store.ReadString(kRecentFiles, {}));
  settings.last_file = store.ReadString(kLastFile, {});
  return settings;
}

StartSettings ReadStartSettings(SettingsValues& store, const ScreenRect& designed,
                                const std::vector<ScreenRect>& screens) {
  WindowSettings stored = ReadWindowSettings(store, designed);
  // Settings from another display, or edited by hand, may hold any integers: the window goes
  // where the user can reach it, at a size its controls are laid out for.
  return {PlaceFrame(stored.frame, designed, screens), std::move(stored.recent_files),
          std::move(stored.last_file)};
}

// The connection comes as its own argument because WindowSettings has no field for it.
void WriteWindowSettings(SettingsValues& store, const WindowSettings& settings,
                         const std::string& connection) {
  store.WriteInteger(kTop, settings.frame.top);
  store.WriteInteger(kWidth, settings.frame.width);
  store.WriteInteger(kLeft, settings.frame.left);
  store.WriteInteger(kHeight, settings.frame.height);
  store.WriteString(kRecentFiles, JoinLines(settings.recent_files));
  store.WriteString(kLastFile, settings.last_file);
  store.WriteString(kConnection, connection);
}

std::string ReadSavedConnection(SettingsValues& store) {
  return store.ReadString(kConnection, {});
}

std::optional<int> IntegerFromText(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return std::nullopt;
  // A character that is not blank exists by now, so the second search cannot fail. For " 42 "
  // first is 1 and the last is 2, which keeps two characters.
  text = text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
  // from_chars takes a minus but no plus; a plus must be followed by a digit.
  if (text.front() == '+') {
    text.remove_prefix(1);
    // Without the check for a minus, "+-5" would be read as -5. A lone "+" leaves nothing to read.
    if (text.empty() || text.front() == '-') return std::nullopt;
  }
  int number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, 10);
  // Digits alone are not enough: "12px" stops at the p, so end falls short of the text's end. A
  // number too large for int sets error.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// An entry must hold no CR or LF of its own, or SplitLines cuts it in two when the list is read
// back.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Entries are cut from start to each line end: "a\r\n\nb" gives "a", an empty entry and "b".
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      // CR LF is stepped over as one end; taken singly, its LF would add an empty entry.
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  // What JoinLines wrote ends with a line end, so nothing is left here and the list comes back
  // unchanged.
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

}  // namespace tilmo
