// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/download_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include <unistd.h>

#include "frontend/messages.h"
#include "frontend/outcome_messages.h"
#include "protocol/monitor.h"
#include "tests/support/fake_calculator.h"
#include "tests/support/recording_view.h"
#include "tests/support/sample_image.h"

namespace tilmo {
namespace {

namespace fs = std::filesystem;
using test::FakeCalculator;
using test::RecordingView;
using test::ScriptedChannel;
using test::ShownMessage;
using test::VirtualClock;

constexpr char kOldStatus[] = "left by the last download";

std::vector<std::uint8_t> Image(std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + i / 256);
  return bytes;
}

class DownloadCommandTest : public testing::Test {
 public:
  DownloadCommandTest() {
    dir_ =
        fs::temp_directory_path() / ("tilmo-app-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    file_ = (dir_ / "image.bin").string();
    view.connection = "CV01";
    view.file = file_;
    view.status = kOldStatus;
    view.recent = {"/data/other.bin", Upper(file_), "/data/last.bin"};
  }
  ~DownloadCommandTest() override { fs::remove_all(dir_); }

  static std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }

  void WriteImage(const std::vector<std::uint8_t>& bytes) {
    std::ofstream(file_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

  DownloadDeps Deps() {
    DownloadDeps deps;
    deps.open_channel = [this](const std::string& name) -> std::unique_ptr<TIOObject> {
      opened.push_back(name);
      status_at_open = view.status;
      position_at_open = view.progress_position;
      if (open_fails) return nullptr;
      return std::make_unique<ScriptedChannel>(clock, calculator.Responder());
    };
    deps.counter = [this] { return clock.now; };
    deps.ticks_per_second = VirtualClock::kTicksPerSecond;
    return deps;
  }

  VirtualClock clock;
  FakeCalculator calculator;
  RecordingView view;
  bool open_fails = false;
  std::vector<std::string> opened;
  // What the last run's status line and bar showed when the channel was opened.
  std::string status_at_open;
  int position_at_open = -1;
  TDownloadCommand command{view, Deps()};
  fs::path dir_;
  std::string file_;
};

struct OutcomeCase {
  const char* name;
  std::function<void(DownloadCommandTest&, FakeCalculator&, bool&, std::string&)> arrange;
  CommandOutcome outcome;
  std::optional<ShownMessage> message;
  const char* status;
  enum { Unchanged, Removed, Last } recent;
};

TEST_F(DownloadCommandTest, EveryOutcomeShowsItsMessageStatusAndRecentList) {
  const OutcomeCase cases[] = {
      // One refusal of the image before any connection; the image checks are the front end's.
      {"no such file", [](auto&, auto&, bool&, std::string& file) { file += ".missing"; },
       CommandOutcome::NoFile, ShownMessage{"Can not find the file", "error"}, "download failed",
       OutcomeCase::Unchanged},
      {"no channel", [](auto&, auto&, bool& open_fails, std::string&) { open_fails = true; },
       CommandOutcome::NoConnection,
       ShownMessage{"Error, cound not connect to calculator", "error"}, "download failed",
       OutcomeCase::Removed},
      {"no monitor", [](auto&, auto& c, bool&, std::string&) { c.monitor_answers = false; },
       CommandOutcome::NoMonitor, ShownMessage{"Unable to connect", "Error"}, "download failed",
       OutcomeCase::Last},
      {"short read", [](auto&, auto& c, bool&, std::string&) { c.read_reply_bytes = 3; },
       CommandOutcome::PrepareFailed, std::nullopt, "download failed", OutcomeCase::Last},
      {"no XModem start", [](auto&, auto& c, bool&, std::string&) { c.sends_start = false; },
       CommandOutcome::UploadFailed, ShownMessage{"Unable to init XModem", "Error"},
       "download failed", OutcomeCase::Last},
      {"loader silent", [](auto&, auto& c, bool&, std::string&) { c.loader_starts = false; },
       CommandOutcome::StreamFailed, ShownMessage{"Unable to init XModem", "Error"},
       "download failed", OutcomeCase::Last},
      {"first page lost", [](auto&, auto& c, bool&, std::string&) { c.silent_after_page = 0; },
       CommandOutcome::StreamFailed, ShownMessage{"timeout waiting for ACK", "Error"},
       "download failed", OutcomeCase::Last},
      {"second page lost", [](auto&, auto& c, bool&, std::string&) { c.silent_after_page = 1; },
       CommandOutcome::StreamFailed, ShownMessage{"timeout waiting for ACK", "Error"},
       "download failed: 1 of 3 pages written", OutcomeCase::Last},
      // The loader writes a short image but neither sets the boot bit nor restarts.
      {"short image", [](auto&, auto&, bool&, std::string&) {}, CommandOutcome::Success,
       std::nullopt, "sent in 0 seconds; 3 pages written, not restarted", OutcomeCase::Last},
  };
  const std::vector<std::string> before = view.recent;
  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteImage(Image(600));
    calculator = FakeCalculator{};
    open_fails = false;
    opened.clear();
    view.messages.clear();
    view.status = kOldStatus;
    view.progress_position = 99;
    view.recent = before;
    view.file = file_;
    c.arrange(*this, calculator, open_fails, view.file);

    EXPECT_EQ(command.Run(), c.outcome);
    EXPECT_EQ(view.messages,
              c.message ? std::vector<ShownMessage>{*c.message} : std::vector<ShownMessage>{});
    EXPECT_EQ(view.status, c.status);
    std::vector<std::string> recent = {before[0], before[2]};
    if (c.recent == OutcomeCase::Unchanged) recent = before;
    if (c.recent == OutcomeCase::Last) recent.push_back(view.file);
    EXPECT_EQ(view.recent, recent);
    if (c.recent == OutcomeCase::Unchanged) {
      EXPECT_TRUE(opened.empty()) << "no connection";
    } else {
      // Nothing of the last run may read as this one's result.
      EXPECT_EQ(status_at_open, "");
      EXPECT_EQ(position_at_open, 0);
    }
    EXPECT_FALSE(command.Busy());
    EXPECT_EQ(command.IO(), nullptr);
    if (c.outcome != CommandOutcome::Success) {
      EXPECT_NE(view.progress_position, 99) << "the bar was cleared";
    }
  }
}

TEST_F(DownloadCommandTest, FullImageLandsAndReportsTheTime) {
  auto image = Image(131072);
  // Systems end in erased flash; the tail's bytes leave room for the final probe.
  std::fill(image.end() - 300, image.end(), 0xFF);
  WriteImage(image);
  EXPECT_EQ(command.Run(), CommandOutcome::Success);
  EXPECT_TRUE(view.messages.empty());
  EXPECT_EQ(calculator.flash, image);
  EXPECT_EQ(opened, std::vector<std::string>{"CV01"});
  // The half second of silence after the last page and a second for each of the two probes'
  // answers, which tell a reset from lost bytes, are the run's only waits.
  EXPECT_EQ(view.status, "sent in 2 seconds");
  EXPECT_EQ(view.recent.back(), file_) << "moved to the end, spelled as typed";
  // The bar and the status line count the pages confirmed before the one in flight.
  EXPECT_EQ(view.progress_max, 512);
  ASSERT_EQ(view.statuses.size(), 1u + 512u + 1u) << "cleared, one per page, the time";
  EXPECT_EQ(view.statuses[1], "sent 0/128KB");
  EXPECT_EQ(view.statuses[512], "sent 127/128KB");
  EXPECT_EQ(view.positions.back(), 511);
  EXPECT_EQ(view.process_calls, 512);
}

// What the line can do to a full image's stream that the page checksum cannot see, as the dialog
// shows it: a message and a status line that never read as a plain success.
TEST_F(DownloadCommandTest, FullImageThatTheLoaderCouldNotTakeInStep) {
  const struct {
    const char* name;
    int extra_byte_page;
    int garbled_reply_frame;
    bool erased_tail;
    CommandOutcome outcome;
    std::optional<ShownMessage> message;
    std::string status;
  } cases[] = {
      {"an extra byte on the line", 2, -1, true, CommandOutcome::StreamFailed,
       ShownMessage{kLoaderLostStep, "Error"}, "download failed: 2 of 512 pages written"},
      // No probe byte can tell two lost bytes of a varied last page from the loader's reset.
      {"a varied last page", -1, -1, false, CommandOutcome::Success, std::nullopt,
       "sent in 1 seconds"},
      // A "Y" read as "X": the loader, a page ahead from then on, restarts after page 510.
      {"a garbled answer", -1, 300, false, CommandOutcome::StreamFailed,
       ShownMessage{kTimeoutWaitingForAck, "Error"},
       "download failed: 510 of 512 pages written; it may have restarted into a damaged system"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Pages whose checksums differ from their neighbours', as the refusals of a slip need.
    auto image = test::SampleImage(131072);
    if (c.erased_tail) std::fill(image.end() - 300, image.end(), 0xFF);
    WriteImage(image);
    calculator = FakeCalculator{};
    calculator.extra_byte_page = c.extra_byte_page;
    calculator.garbled_reply_frame = c.garbled_reply_frame;
    view.messages.clear();
    EXPECT_EQ(command.Run(), c.outcome);
    EXPECT_EQ(view.messages,
              c.message ? std::vector<ShownMessage>{*c.message} : std::vector<ShownMessage>{});
    EXPECT_EQ(view.status, c.status);
  }
}

TEST_F(DownloadCommandTest, StatusLineCountsWholeKibOfThePaddedImage) {
  const struct {
    std::size_t length;
    const char* last_page_status;
  } cases[] = {{300, "sent 0/0KB"}, {1000, "sent 0/1KB"}, {1025, "sent 1/1KB"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    WriteImage(Image(c.length));
    calculator = FakeCalculator{};
    view.statuses.clear();
    EXPECT_EQ(command.Run(), CommandOutcome::Success);
    ASSERT_GE(view.statuses.size(), 2u);
    EXPECT_EQ(view.statuses[view.statuses.size() - 2], c.last_page_status);
  }
}

TEST_F(DownloadCommandTest, StaleAnswersOfAnEarlierAttemptAreNotThePreparationsReply) {
  // Each answer comes behind as much noise as one attempt scans: a later attempt finds an
  // earlier one's answer, while its own is still on its way.
  WriteImage(Image(600));
  calculator.noise_before_answer = kMaxScanBytes;
  EXPECT_EQ(command.Run(), CommandOutcome::Success);
  EXPECT_TRUE(view.messages.empty());
}

TEST_F(DownloadCommandTest, ControlsAreDisabledThenEnabledInOrder) {
  WriteImage(Image(10));
  command.Run();
  using enum Control;
  const std::vector<std::pair<Control, bool>> expected = {
      {ComboBox1, false}, {Button1, false},  {Button14, false}, {Button15, false},
      {ComboBox4, false}, {ComboBox1, true}, {Button1, true},   {Button14, true},
      {Button15, true},   {ComboBox4, true}};
  EXPECT_EQ(view.control_log, expected);
}

TEST_F(DownloadCommandTest, MessageIsShownBeforeTheCleanUp) {
  WriteImage(Image(10));
  calculator.monitor_answers = false;
  bool checked = false;
  view.on_message = [&] {
    checked = true;
    EXPECT_TRUE(command.Busy());
    EXPECT_FALSE(view.Enabled(Control::Button15));
    ASSERT_NE(command.IO(), nullptr);
    EXPECT_TRUE(command.IO()->IsOpen()) << "the channel closes only after the box";
  };
  EXPECT_EQ(command.Run(), CommandOutcome::NoMonitor);
  EXPECT_TRUE(checked);
  const std::string sync("\x80\x80#", 3);
  EXPECT_EQ(calculator.commands, (std::vector<std::string>{sync, "N#", sync, "N#", sync, "N#"}));
}

TEST_F(DownloadCommandTest, SecondPressDuringTheStreamDoesNothing) {
  WriteImage(Image(1024));
  int inner_runs = 0;
  view.on_process = [&] {
    const auto log_size = view.control_log.size();
    EXPECT_EQ(command.Run(), CommandOutcome::Ignored);
    EXPECT_EQ(view.control_log.size(), log_size);
    ++inner_runs;
  };
  EXPECT_EQ(command.Run(), CommandOutcome::Success);
  EXPECT_EQ(inner_runs, 4);
  EXPECT_EQ(opened.size(), 1u);
}

TEST_F(DownloadCommandTest, FileThatVanishesBeforeTheStreamIsReportedAfterTheCleanUp) {
  WriteImage(Image(10));
  calculator.on_go = [&] { fs::remove(file_); };
  // When the message shows, the dialog is usable again and the channel released.
  bool usable_at_message = false;
  view.on_message = [&] {
    usable_at_message = !command.Busy() && command.IO() == nullptr &&
                        view.Enabled(Control::ComboBox4) && view.Enabled(Control::Button15);
  };
  EXPECT_EQ(command.Run(), CommandOutcome::ImageUnreadable);
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_NE(view.messages[0].text.find("Cannot open file \"" + file_ + "\""), std::string::npos)
      << view.messages[0].text;
  EXPECT_EQ(view.messages[0].caption, kErrorCaption);
  EXPECT_TRUE(usable_at_message);
  EXPECT_EQ(view.recent.back(), file_);
  EXPECT_EQ(view.status, kDownloadFailed);
  EXPECT_TRUE(calculator.go_seen);
}

TEST(ElapsedText, WholeSecondsAlwaysPlural) {
  EXPECT_EQ(ElapsedText(0, 37 * 1000 + 999, 1000), "sent in 37 seconds");
  EXPECT_EQ(ElapsedText(5, 999, 1000), "sent in 0 seconds");
  EXPECT_EQ(ElapsedText(0, 1000, 1000), "sent in 1 seconds");
  EXPECT_EQ(ElapsedText(0, 1000, 0), "sent in 0 seconds");
}

}  // namespace
}  // namespace tilmo
