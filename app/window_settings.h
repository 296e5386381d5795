// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/window_place.h"

namespace tilmo {

// Section "window" of the user's settings, value by value, as the dialog's store on each
// platform offers it.
class SettingsValues {
 public:
  virtual ~SettingsValues() = default;
  virtual int ReadInteger(const std::string& name, int default_value) = 0;
  virtual void WriteInteger(const std::string& name, int value) = 0;
  virtual std::string ReadString(const std::string& name, const std::string& default_value) = 0;
  virtual void WriteString(const std::string& name, const std::string& value) = 0;
};

// What the dialog keeps between runs, apart from the connection, which the first refresh of
// the connection list reads.
struct WindowSettings {
  StoredFrame frame;                      // the outer frame
  std::vector<std::string> recent_files;  // the recent-file list, most recent last
  std::string last_file;                  // the text of the file box
};

// Reads "top", "width", "left" and "height" in that order (the designed frame's value for each
// one missing), then the recent-file list ("osdownloaded") and the last file
// ("lastosdownloaded"), both empty when missing.
WindowSettings ReadWindowSettings(SettingsValues& store, const ScreenRect& designed);

// The settings as the dialog's start applies them: the stored frame moved and sized onto the
// screens' usable areas (PlaceFrame), for the frame of a window at its designed place and size.
struct StartSettings {
  ScreenRect frame;
  std::vector<std::string> recent_files;
  std::string last_file;
};
StartSettings ReadStartSettings(SettingsValues& store, const ScreenRect& designed,
                                const std::vector<ScreenRect>& screens);

// Writes every value of the section in the order it is read, the connection ("com") last.
void WriteWindowSettings(SettingsValues& store, const WindowSettings& settings,
                         const std::string& connection);

// The connection selected at the last close; empty when none was saved.
std::string ReadSavedConnection(SettingsValues& store);

// An integer kept as text: decimal digits after an optional sign, with blanks around them;
// nothing when the text is not such a number or does not fit.
std::optional<int> IntegerFromText(std::string_view text);

// The recent-file list as one text: every entry followed by CR LF, the last one too.
std::string JoinLines(const std::vector<std::string>& lines);
// CR LF, a lone CR and a lone LF each end a line; an empty line is an empty entry; a text
// that ends with a line end has no further entry after it.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace tilmo
