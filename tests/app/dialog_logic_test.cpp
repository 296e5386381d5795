// SPDX-License-Identifier: GPL-2.0-or-later
// The rules of the dialog's handlers, on a recorded screen and a connection list of its own:
// a close and a tick of the timer, each while idle and while pages flow; when Download may be
// pressed; the settings restored at the start and written at the close; a failed settings save;
// an error that no step of the download expects; the page bar's range.
#include "app/dialog_logic.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <variant>

#include <unistd.h>

#include "app/dialog_layout.h"
#include "frontend/messages.h"
#include "tests/app/fake_connection_box.h"
#include "tests/app/map_store.h"
#include "tests/support/fake_calculator.h"
#include "tests/support/recording_view.h"

namespace tilmo {
namespace {

namespace fs = std::filesystem;
using test::FakeCalculator;
using test::FakeConnectionBox;
using test::MapStore;
using test::RecordingView;
using test::ScriptedChannel;
using test::ShownMessage;
using test::VirtualClock;
using Names = std::vector<std::string>;

constexpr char kNotWritten[] = "The settings value \"top\" could not be written";
constexpr int kPages = 3;

// The screen, whose connection text is that of its connection list.
class DialogScreen final : public RecordingView {
 public:
  std::string ConnectionText() override { return box.Text(); }
  FakeConnectionBox box;
};

class DialogLogicTest : public testing::Test {
 public:
  DialogLogicTest() {
    dir_ =
        fs::temp_directory_path() / ("tilmo-dialog-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    view.file = (dir_ / "image.bin").string();
    std::ofstream(view.file, std::ios::binary) << std::string(kPages * 256, '\x5A');
    view.box = FakeConnectionBox({"CV01"}, 0);
  }
  ~DialogLogicTest() override { fs::remove_all(dir_); }

  DownloadDeps Deps() {
    DownloadDeps deps;
    deps.open_channel = [this](const std::string&) -> std::unique_ptr<TIOObject> {
      if (open_throws) throw std::runtime_error("no handles left");
      return std::make_unique<ScriptedChannel>(clock, calculator.Responder());
    };
    deps.counter = [this] { return clock.now; };
    deps.ticks_per_second = VirtualClock::kTicksPerSecond;
    deps.sleep = [this](int milliseconds) {
      clock.now += std::int64_t{milliseconds} * VirtualClock::kTicksPerSecond / 1000;
    };
    return deps;
  }

  // What the dialog's save of the settings does: counted, and failing while save_fails.
  DialogLogic::SaveSettings Save() {
    return [this]() -> std::optional<std::string> {
      ++save_attempts;
      if (save_fails) return std::string(kNotWritten);
      ++saves;
      return std::nullopt;
    };
  }

  // Presses Download and runs `during` at the page stream's first pause for window events;
  // what Button15Click answers.
  bool DownloadWith(DialogLogic& dialog, const std::function<void()>& during) {
    bool ran = false;
    view.on_process = [&] {
      if (ran) return;
      ran = true;
      EXPECT_TRUE(dialog.Busy());
      during();
    };
    const bool close_now = dialog.Button15Click();
    EXPECT_TRUE(ran) << "no pause for window events";
    EXPECT_FALSE(dialog.Busy());
    view.on_process = nullptr;
    return close_now;
  }

  VirtualClock clock;
  FakeCalculator calculator;
  DialogScreen view;
  bool open_throws = false;
  bool save_fails = false;
  int save_attempts = 0;
  int saves = 0;
  DialogLogic logic{view, Deps()};

 private:
  fs::path dir_;
};

// Each row: whether the close comes while pages flow, and whether the settings can be written;
// whether the window goes at the close, and whether it goes when the download has ended.
TEST_F(DialogLogicTest, Close) {
  struct Case {
    const char* name;
    bool during_download;
    bool save_fails;
    bool closes_at_once;
    bool closes_after_download;
  };
  const Case cases[] = {
      {"idle", false, false, true, false},
      {"idle, settings not written", false, true, false, false},
      {"while busy", true, false, false, true},
      {"while busy, settings not written", true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialogLogic fresh(view, Deps());  // no close remembered from an earlier row
    calculator = FakeCalculator{};
    view.messages.clear();
    save_fails = c.save_fails;
    save_attempts = 0;
    saves = 0;

    std::optional<bool> at_close;
    const auto close = [&] { at_close = fresh.CloseRequested(Save()); };
    bool after_download = false;
    if (c.during_download) {
      after_download = DownloadWith(fresh, close);
      // The download ran to its end all the same.
      EXPECT_EQ(calculator.flash.size(), std::size_t{kPages * 256});
      EXPECT_TRUE(view.status.starts_with("sent in ")) << view.status;
    } else {
      close();
    }
    ASSERT_TRUE(at_close.has_value());
    EXPECT_EQ(*at_close, c.closes_at_once);
    EXPECT_EQ(after_download, c.closes_after_download);
    EXPECT_EQ(save_attempts, 1);
    if (c.save_fails) {
      // Shown as the platform reports an error no step expects; the store stays, and closing
      // can be tried again.
      EXPECT_EQ(view.messages, (std::vector<ShownMessage>{{kNotWritten, "Tilmo"}}));
      save_fails = false;
      EXPECT_TRUE(fresh.CloseRequested(Save()));
      EXPECT_EQ(saves, 1);
    } else {
      EXPECT_TRUE(view.messages.empty());
      EXPECT_EQ(saves, 1);
    }
  }
}

// A tick while pages flow changes nothing: no listing, no change of the list or of the
// Download button, and the saved connection waits for the first tick after the download.
TEST_F(DialogLogicTest, TimerTickWhileBusyAndAfter) {
  Names fresh = {"COM7", "CV02"};
  int listings = 0;
  int saved_reads = 0;
  bool restored = false;
  const auto tick = [&] {
    logic.Timer1Timer(
        view.box,
        [&] {
          ++listings;
          return fresh;
        },
        restored,
        [&] {
          ++saved_reads;
          return std::string("cv02");
        });
  };

  std::size_t controls_changed = 0;
  DownloadWith(logic, [&] {
    const std::size_t before = view.control_log.size();
    tick();
    controls_changed = view.control_log.size() - before;
  });
  EXPECT_EQ(controls_changed, 0u);
  EXPECT_EQ(listings, 0);
  EXPECT_EQ(saved_reads, 0);
  EXPECT_FALSE(restored);
  EXPECT_EQ(view.box.items, Names{"CV01"});
  EXPECT_EQ(view.box.Text(), "CV01");

  tick();
  EXPECT_EQ(listings, 1);
  EXPECT_EQ(saved_reads, 1);
  EXPECT_TRUE(restored);
  EXPECT_EQ(view.box.items, (Names{"COM7", "CV02"}));
  EXPECT_EQ(view.box.Text(), "CV02");
  EXPECT_TRUE(view.Enabled(Control::Button15));

  // The selected connection vanishes: Download follows at the same tick.
  fresh = {"COM7"};
  tick();
  EXPECT_EQ(view.box.Text(), "");
  EXPECT_FALSE(view.Enabled(Control::Button15));
  EXPECT_EQ(view.control_log.back(), (std::pair{Control::Button15, false}));
}

// Download may be pressed exactly when the connection list has a text.
TEST_F(DialogLogicTest, DownloadEnabledForASelectedConnection) {
  struct Case {
    Names items;
    int selected;
    bool enabled;
  };
  const Case cases[] = {
      {{}, -1, false},
      {{"COM3", "CV01"}, -1, false},
      {{"COM3", "CV01"}, 0, true},
      {{"COM3", "CV01"}, 1, true},
  };
  for (const Case& c : cases) {
    view.box = FakeConnectionBox(c.items, c.selected);
    view.SetControlEnabled(Control::Button15, !c.enabled);
    logic.ComboBox1Change();
    EXPECT_EQ(view.Enabled(Control::Button15), c.enabled) << view.box.Text();
    EXPECT_EQ(DownloadEnabled(view.box.Text()), c.enabled);
  }
}

// The start puts the stored recent files and file text into the file box, and gives the form
// the stored frame placed on the screens; nothing stored gives the designed frame, no files.
TEST_F(DialogLogicTest, RestoreSettings) {
  const ScreenRect designed{195, 111, 315, 173};
  const std::vector<ScreenRect> screens = {{0, 0, 1024, 768}};
  struct Case {
    const char* name;
    std::map<std::string, std::variant<int, std::string>> stored;
    ScreenRect frame;
    Names recent;
    std::string file;
  };
  const Case cases[] = {
      {"nothing stored", {}, designed, {}, ""},
      {"all stored",
       {{"top", 40},
        {"width", 400},
        {"left", 20},
        {"height", 300},
        {"osdownloaded", "/a/one.bin\r\n/b/two.bin\r\n"},
        {"lastosdownloaded", "/a/typed.bin"}},
       {20, 40, 400, 300},
       {"/a/one.bin", "/b/two.bin"},
       "/a/typed.bin"},
      // Back where the user can reach its title bar (PlaceFrame).
      {"off the screen", {{"left", 5000}, {"top", 4000}}, {866, 738, 315, 173}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view.recent = {"/before.bin"};
    view.file = "before";
    MapStore store;
    store.values = c.stored;
    EXPECT_EQ(logic.RestoreSettings(store, designed, screens), c.frame);
    EXPECT_EQ(view.recent, c.recent);
    EXPECT_EQ(view.file, c.file);
  }
}

// The close writes the frame the form measured, and the file box and the connection as the
// view shows them, in the order they are read.
TEST_F(DialogLogicTest, WriteSettings) {
  view.recent = {"/a/one.bin", "/b/two.bin"};
  view.file = "/a/typed.bin";
  MapStore store;
  logic.WriteSettings(store, {-20, 40, 400, 300});
  EXPECT_EQ(store.log, (Names{"write top", "write width", "write left", "write height",
                              "write osdownloaded", "write lastosdownloaded", "write com"}));
  const std::map<std::string, std::variant<int, std::string>> written = {
      {"top", 40},
      {"width", 400},
      {"left", -20},
      {"height", 300},
      {"osdownloaded", "/a/one.bin\r\n/b/two.bin\r\n"},
      {"lastosdownloaded", "/a/typed.bin"},
      {"com", "CV01"}};
  EXPECT_EQ(store.values, written);
}

// A bar of 0..0 would never show as empty: a stream of no pages is a bar of one step.
TEST(ProgressMaximum, NeverBelowOne) {
  const struct {
    int pages;
    int maximum;
  } cases[] = {{-1, 1}, {0, 1}, {1, 1}, {4, 4}, {512, 512}};
  for (const auto& c : cases) EXPECT_EQ(ProgressMaximum(c.pages), c.maximum) << c.pages;
}

// An error that escapes the command's steps: the status line says the download failed, the
// error's text is shown, and the dialog is usable again.
TEST_F(DialogLogicTest, UnexpectedErrorIsShown) {
  open_throws = true;
  EXPECT_FALSE(logic.Button15Click());
  EXPECT_EQ(view.status, kDownloadFailed);
  EXPECT_EQ(view.messages, (std::vector<ShownMessage>{{"no handles left", "Tilmo"}}));
  EXPECT_FALSE(logic.Busy());
  EXPECT_EQ(logic.IO(), nullptr);
  for (const Control control : {Control::ComboBox1, Control::Button1, Control::Button14,
                                Control::Button15, Control::ComboBox4}) {
    EXPECT_TRUE(view.Enabled(control));
  }
}

// The anchored controls at the designed size and at a larger one.
TEST(DialogLayout, AnchoredControls) {
  struct Case {
    int width;
    int height;
    AnchoredPlaces places;
  };
  const Case cases[] = {
      {kClientWidth, kClientHeight, {{0, 104, 304, 13}, {0, 120, 313, 16}, {237, 148, 75, 25}}},
      {415, 223, {{0, 104, 404, 13}, {0, 120, 413, 16}, {337, 198, 75, 25}}},
      {1, 1, {{0, 104, 0, 13}, {0, 120, 0, 16}, {-77, -24, 75, 25}}},
  };
  for (const Case& c : cases) {
    const AnchoredPlaces places = AnchoredControlPlaces(c.width, c.height);
    EXPECT_EQ(places.label33, c.places.label33) << c.width;
    EXPECT_EQ(places.progress_bar3, c.places.progress_bar3) << c.width;
    EXPECT_EQ(places.button1, c.places.button1) << c.width;
  }
}

}  // namespace
}  // namespace tilmo
