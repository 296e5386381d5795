// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/download.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "device/agent.h"
#include "tests/support/fake_agent.h"
#include "tests/support/fake_calculator.h"
#include "tests/support/recording_progress.h"
#include "tests/support/sample_image.h"
#include "tests/support/virtual_monitor_clock.h"

namespace tilmo {
namespace {

using test::FakeAgent;
using test::FakeCalculator;
using test::RecordingProgress;
using test::SampleImage;
using test::ScriptedChannel;
using test::VirtualClock;

// Holds what one simulated download needs and what the checks look at afterwards. A test sets up
// `calculator` first, calls `Go` and then reads `calculator`, `progress` and `image_reads`, which
// outlive the channel.
struct Download {
  VirtualClock clock;
  FakeCalculator calculator;
  RecordingProgress progress;
  int image_reads = 0;

  // Builds a channel for this call only, answered by `calculator`, and runs the download on the
  // virtual clock. A non-empty `read_error` makes the reader hand back an empty image with that
  // text, whatever `image` holds.
  DownloadResult Go(const TAB& image, const std::string& read_error = {},
                    PageLoaderKind loader = PageLoaderKind::Classic,
                    const BeforeWriting& before_writing = {}) {
    ScriptedChannel io(clock, calculator.Responder());
    return RunDownload(
        io,
        [&] {
          // Counted inside the callback, so the total shows how often RunDownload asked for the
          // image, not how often `Go` was called.
          ++image_reads;
          return ImageRead{read_error.empty() ? image : TAB{}, read_error};
        },
        progress, test::OnVirtualClock(clock), before_writing, loader);
  }
};

TEST(RunDownload, FullImageGoesThroughEveryStageInOrder) {
  Download run;
  const TAB image = SampleImage(131072);
  const DownloadResult result = run.Go(image);
  EXPECT_EQ(result.outcome, DownloadOutcome::Success);
  EXPECT_EQ(result.fault, TransferFault::None);
  // 131072 bytes / 256 bytes a page = 512 pages, with no padding.
  EXPECT_EQ(result.pages_total, 512);
  EXPECT_EQ(result.pages_confirmed, 512);
  EXPECT_TRUE(result.restarted);
  EXPECT_EQ(run.calculator.flash, image);
  EXPECT_EQ(run.image_reads, 1);

  std::vector<DownloadStage> stages;
  for (const ProgressEvent& e : run.progress.events) {
    // The recorder keeps events of several kinds in one list; only the stage changes matter for
    // the order checked below.
    if (e.kind == ProgressEvent::Kind::Stage) stages.push_back(e.stage);
  }
  using enum DownloadStage;
  EXPECT_EQ(stages,
            (std::vector<DownloadStage>{Connecting, Preparing, Uploading, Starting, Streaming}));
  EXPECT_EQ(run.progress.announced_pages, 512);
  EXPECT_EQ(run.progress.pages_sent.size(), 512u);
  const auto& commands = run.calculator.commands;
  // A single go command shows that the classic loader was started once and the run was not
  // repeated.
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "G00200B40#"), 1);
}

TEST(RunDownload, EachWayToFailSaysWhereAndWhy) {
  const struct {
    const char* name;
    std::function<void(FakeCalculator&)> arrange;
    std::size_t length;
    DownloadOutcome outcome;
    // Stays `None` where the failure lies outside a transfer. `NoStart` occurs with both
    // UploadFailed and StreamFailed, so the outcome is needed to tell which transfer never began.
    TransferFault fault;
    // Pages acknowledged before the end. The 600-byte image needs three pages (256 + 256 + 88), so
    // losing the answer to the second leaves 1 and a full success gives 3.
    int confirmed;
  } cases[] = {
      {"no monitor", [](auto& c) { c.monitor_answers = false; }, 600, DownloadOutcome::NoMonitor,
       TransferFault::None, 0},
      {"short read", [](auto& c) { c.read_reply_bytes = 3; }, 600, DownloadOutcome::PrepareFailed,
       TransferFault::None, 0},
      {"no XModem start", [](auto& c) { c.sends_start = false; }, 600,
       DownloadOutcome::UploadFailed, TransferFault::NoStart, 0},
      {"loader silent", [](auto& c) { c.loader_starts = false; }, 600,
       DownloadOutcome::StreamFailed, TransferFault::NoStart, 0},
      {"second page lost", [](auto& c) { c.silent_after_page = 1; }, 600,
       DownloadOutcome::StreamFailed, TransferFault::NoAck, 1},
      // The file changed after it was checked: the loader is started, nothing is streamed.
      {"image emptied", [](auto&) {}, 0, DownloadOutcome::EmptyFile, TransferFault::None, 0},
      {"image grown", [](auto&) {}, 131073, DownloadOutcome::FileTooLarge, TransferFault::None, 0},
      {"short image", [](auto&) {}, 600, DownloadOutcome::Success, TransferFault::None, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fixture for each row, so a fault arranged for one case cannot leak into the next.
    Download run;
    c.arrange(run.calculator);
    const DownloadResult result = run.Go(SampleImage(c.length));
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.fault, c.fault);
    EXPECT_EQ(result.pages_confirmed, c.confirmed);
    // Holds for the successful row too: a 600-byte image leaves the calculator without a restart,
    // unlike the full image.
    EXPECT_FALSE(result.restarted);
  }
}

// An image that cannot be read once the loader runs ends the download with the reader's words,
// before any page goes out.
TEST(RunDownload, AnImageThatCannotBeReadIsAResultWithTheReadersWords) {
  Download run;
  const DownloadResult result = run.Go({}, "Cannot open file \"/x/image.bin\". No such file.");
  EXPECT_EQ(result.outcome, DownloadOutcome::ImageUnreadable);
  EXPECT_EQ(result.image_error, "Cannot open file \"/x/image.bin\". No such file.");
  EXPECT_EQ(result.pages_confirmed, 0);
  // The failed read is not tried again.
  EXPECT_EQ(run.image_reads, 1);
  EXPECT_TRUE(run.progress.pages_sent.empty());
}

// A CRC of the flash that differs resets the calculator into its boot monitor: the download runs
// once more by itself, from the monitor's wake-up, with the image it read the first time, and
// writes the pages that still differ.
TEST(RunDownload, TheAgentRunsOnceMoreAfterACrcThatDiffers) {
  const struct {
    const char* name;
    int lost_program;  // a page write the flash leaves undone (-1: none)
    std::size_t length;
    int attempts;
    bool restarted;
  } cases[] = {
      {"verified at once", -1, 131072, 1, true},
      {"verified the second time", 100, 131072, 2, true},
      {"a short image verified the second time", 1, 600, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Download run;
    FakeAgent agent;
    // Starts cleared so that the later check can tell whether the download set it: it must end up
    // set just for the full images, in step with `restarted`.
    agent.boot_bit = false;
    agent.lost_program = c.lost_program;
    run.calculator.agent = &agent;
    const TAB image = SampleImage(c.length);
    const DownloadResult result = run.Go(image, {}, PageLoaderKind::Agent);
    EXPECT_EQ(result.outcome, DownloadOutcome::Success);
    EXPECT_EQ(result.fault, TransferFault::None);
    EXPECT_EQ(result.attempts, c.attempts);
    EXPECT_TRUE(result.verified);
    EXPECT_EQ(result.restarted, c.restarted);
    EXPECT_EQ(agent.boot_bit, c.restarted);
    // Compares as many bytes as the image has; for the 600-byte case, what follows in the flash is
    // not checked.
    EXPECT_TRUE(std::equal(image.begin(), image.end(), agent.flash.begin()));
    // One read even with two attempts: the second attempt reuses the image already in memory.
    EXPECT_EQ(run.image_reads, 1);
    // Each attempt uploads the agent and starts it; the second writes the one page left undone.
    const auto& commands = run.calculator.commands;
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "G00200B40#"), c.attempts);
    // Rounds up: (600 + 255) / 256 = 3 and (131072 + 255) / 256 = 512.
    const int pages = static_cast<int>((c.length + 255) / 256);
    // The lost write counts as well, so the short image takes 3 writes, then 1 for the repair, 4
    // in all.
    EXPECT_EQ(agent.page_writes, pages + (c.attempts - 1));
    const std::size_t blocks = (kAgentSize + 127) / 128;
    ASSERT_EQ(run.calculator.blocks.size(), blocks * c.attempts);
    for (std::size_t i = 0; i < run.calculator.blocks.size(); ++i) {
      // The modulo takes the offset back to 0 at the first block of the second attempt, which must
      // carry the agent from its beginning again.
      const std::size_t offset = i % blocks * 128;
      // The last block may hold fewer than 128 bytes of the agent; its padding is left out of the
      // comparison.
      const std::size_t length = std::min<std::size_t>(128, kAgentSize - offset);
      // The `+ 3` skips the XModem header: the start byte, the block number and its complement.
      EXPECT_TRUE(std::equal(AgentImage.begin() + offset, AgentImage.begin() + offset + length,
                             run.calculator.blocks[i].begin() + 3));
    }
  }
}

}  // namespace
}  // namespace tilmo
