// SPDX-License-Identifier: GPL-2.0-or-later
// Window place and size from the settings on two screens, from the stored values to the frame
// the window opens with and back into the store at the close. Stored values may be any
// integers.
#include "app/window_place.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <variant>

#include "app/window_settings.h"
#include "tests/app/window_place_cases.h"

namespace tilmo {
namespace {

// A store that keeps each value's kind, as the dialogs' stores do: an integer kept as text is
// read as decimal text and written back as text.
class TypedStore final : public SettingsValues {
 public:
  std::map<std::string, std::variant<int, std::string>> values;

  int ReadInteger(const std::string& name, int default_value) override {
    const auto found = values.find(name);
    if (found == values.end()) return default_value;
    if (const auto* text = std::get_if<std::string>(&found->second)) {
      text_integers_.insert(name);
      return IntegerFromText(*text).value_or(default_value);
    }
    return std::get<int>(found->second);
  }
  void WriteInteger(const std::string& name, int value) override {
    if (text_integers_.contains(name)) {
      values[name] = std::to_string(value);
    } else {
      values[name] = value;
    }
  }
  std::string ReadString(const std::string& name, const std::string& default_value) override {
    const auto found = values.find(name);
    return found == values.end() ? default_value : std::get<std::string>(found->second);
  }
  void WriteString(const std::string& name, const std::string& value) override {
    values[name] = value;
  }

 private:
  std::set<std::string> text_integers_;
};

using Value = std::variant<int, std::string>;

Value Kept(int number, bool as_text) {
  return as_text ? Value(std::to_string(number)) : Value(number);
}

TEST(WindowPlace, StoredValuesToTheFrameAndBack) {
  const char* const names[] = {"left", "top", "width", "height"};
  for (const test::PlaceCase& c : test::PlaceCases()) {
    SCOPED_TRACE(c.name);
    TypedStore store;
    for (int i = 0; i < 4; ++i) {
      if (c.stored[i]) store.values[names[i]] = Kept(*c.stored[i], c.as_text);
    }
    const StartSettings start = ReadStartSettings(store, test::kDesignedFrame, test::kTwoScreens);
    EXPECT_EQ(start.frame, c.frame);

    WindowSettings kept;
    kept.frame = {start.frame.left, start.frame.top, start.frame.width, start.frame.height};
    WriteWindowSettings(store, kept, "");
    const int written[] = {c.frame.left, c.frame.top, c.frame.width, c.frame.height};
    for (int i = 0; i < 4; ++i) {
      // Values that were not kept are written as integers.
      EXPECT_EQ(store.values[names[i]], Kept(written[i], c.as_text && c.stored[i])) << names[i];
    }
  }
}

TEST(WindowPlace, WithoutScreensTheDesignedFrame) {
  EXPECT_EQ(PlaceFrame({-5000, -5000, 10, 10}, test::kDesignedFrame, {}), test::kDesignedFrame);
}

// One screen smaller than the designed frame: the frame keeps its designed size, its title bar
// on the screen.
TEST(WindowPlace, ScreenSmallerThanDesigned) {
  const std::vector<ScreenRect> small = {{0, 0, 300, 150}};
  EXPECT_EQ(PlaceFrame({500, 500, 1000, 1000}, test::kDesignedFrame, small),
            (ScreenRect{142, 120, 315, 173}));
}

}  // namespace
}  // namespace tilmo
