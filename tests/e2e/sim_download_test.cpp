// SPDX-License-Identifier: GPL-2.0-or-later
// Whole downloads by the project's host code (the Download command over an emulator-pipe
// channel) into the virtual calculator, in-process, including every fault the calculator can
// be told to show.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/download_command.h"
#include "channel/pipe_io.h"
#include "tests/sim/wire.h"
#include "tests/support/recording_view.h"

namespace tilmo::sim::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using tilmo::test::RecordingView;
using tilmo::test::ShownMessage;

// Gives the same bytes on every run, and a shorter image is the start of a longer one. The
// generator wraps modulo 2^32 and each byte is taken from the top of the seed, since the low bits
// of such a generator repeat after short periods. The first byte is 0x05.
Bytes Image(std::size_t length) {
  Bytes bytes(length);
  std::uint32_t seed = 12345;
  for (auto& byte : bytes) {
    seed = seed * 1664525 + 1013904223;
    byte = static_cast<std::uint8_t>(seed >> 24);
  }
  return bytes;
}

// Address and value of each register write, in the order expected. The whole list is compared, so
// a missing, repeated or reordered write fails the test.
const std::vector<std::pair<std::uint32_t, std::uint32_t>> kPreparation = {
    {0xFFFFFF60, 0x00000100}, {0xFFFFF124, 0xFFFFFFFF}, {0xFFFFF080, 0x00000000},
    {0xFFFFF128, 0x00000004}, {0xFFFFF844, 0x00010000},
};

// The outcome and messages are the host's account of the download; the summary and flash are the
// calculator's, filled in after its session has ended.
struct Result {
  CommandOutcome outcome;
  std::vector<ShownMessage> messages;
  Summary summary;
  Bytes flash;
};

// Runs the Download command against a fresh calculator over a socketpair.
Result Download(const Bytes& image, Options options = {}) {
  // The process id and test name keep tests running side by side off each other's file. Runs
  // within one test share the name, which works because each removes its file before the next
  // starts.
  const fs::path file = fs::temp_directory_path() /
                        ("tilmo-sim-" + std::to_string(getpid()) + "-" +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bin");
  // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
  // before the command opens it.
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()),
             static_cast<std::streamsize>(image.size()));

  VirtualCalculator calculator(std::move(options));
  Wire wire(calculator);
  RecordingView view;
  view.connection = "CV01";
  view.file = file.string();
  DownloadDeps deps;
  // The command gets a duplicate of the descriptor whatever port name it asks for. Closing that
  // leaves the wire's own end open until CloseHost, and the calculator sees a hangup only when
  // both are closed.
  deps.open_channel = [&](const std::string&) -> std::unique_ptr<TIOObject> {
    return TPipeIO::Adopt(OsHandle(dup(wire.HostFd())));
  };
  TDownloadCommand command(view, deps);
  // Braced initializers are evaluated left to right, so Run has finished before the view's
  // messages are copied. Moving messages ahead of outcome in Result would copy them while still
  // empty.
  Result result{command.Run(), view.messages, {}, {}};
  wire.CloseHost();  // the command closed its copy: the calculator sees the host go
  EXPECT_TRUE(wire.WaitForEnd(5s)) << "the session did not end when the host closed";
  calculator.Stop();
  result.summary = wire.Finish();
  // Copied only after Stop, and into the result, because the calculator goes away when this
  // function returns.
  result.flash.assign(calculator.Flash().begin(), calculator.Flash().end());
  fs::remove(file);
  return result;
}

TEST(DownloadIntoSim, AFullImageLandsByteForByteAndTheChipBootsIt) {
  // 131072 bytes are 512 pages of 256, the whole flash, so the comparison below needs no padding.
  const Bytes image = Image(131072);
  const Result result = Download(image);
  EXPECT_EQ(result.outcome, CommandOutcome::Success);
  EXPECT_TRUE(result.messages.empty());
  // Compared as a bool so that a failure prints the message and not the bytes.
  EXPECT_TRUE(result.flash == image) << "the flash differs from the image";
  EXPECT_EQ(result.summary.nvm_bits & 0x2u, 0x2u);
  EXPECT_TRUE(result.summary.reset_seen);
  EXPECT_EQ(result.summary.ended_by, SessionEnd::Reset);
  EXPECT_EQ(result.summary.pages_programmed, 512);
  EXPECT_EQ(result.summary.pages_refused, 0);
  EXPECT_EQ(result.summary.register_writes, kPreparation);
  EXPECT_EQ(result.summary.core_error, "");
}

// Each fault is one row of the failure tables: what the user sees and what the chip ends with.
struct FaultCase {
  const char* fault;
  CommandOutcome outcome;
  std::vector<ShownMessage> messages;
  // Pages that reached the flash, which can be more than none even when the download fails.
  int pages_programmed;
  int pages_refused;
  SessionEnd ended_by;
};

TEST(DownloadIntoSim, FaultsShowAsTheHostReportsThem) {
  const Bytes image = Image(3 * 256 - 56);  // three pages, the last one padded
  const ShownMessage kInit{"Unable to init XModem", "Error"};
  const ShownMessage kAck{"timeout waiting for ACK", "Error"};
  const ShownMessage kFinal{"timeout waiting for final ACK", "Error"};
  // Pages count from 0 in the page faults: dropping a byte of page 1 leaves one page programmed,
  // and of page 2 leaves two. Faults that end the upload, or silence after the start, leave none.
  // With bad-checksum:1:2 two pages are refused, yet all three get programmed and the user sees
  // nothing.
  const FaultCase cases[] = {
      {"noise:40", CommandOutcome::Success, {}, 3, 0, SessionEnd::Closed},
      {"short-read", CommandOutcome::PrepareFailed, {}, 0, 0, SessionEnd::Closed},
      {"nak-block:2:3", CommandOutcome::Success, {}, 3, 0, SessionEnd::Closed},
      {"silent-block:2", CommandOutcome::UploadFailed, {kAck}, 0, 0, SessionEnd::Closed},
      {"nak-eot", CommandOutcome::UploadFailed, {kFinal}, 0, 0, SessionEnd::Closed},
      {"silent-eot", CommandOutcome::UploadFailed, {kFinal}, 0, 0, SessionEnd::Closed},
      {"short-read:0", CommandOutcome::PrepareFailed, {}, 0, 0, SessionEnd::Closed},
      {"silent-after-go", CommandOutcome::StreamFailed, {kInit}, 0, 0, SessionEnd::Closed},
      {"bad-checksum:1:2", CommandOutcome::Success, {}, 3, 2, SessionEnd::Closed},
      {"drop-byte:1:100", CommandOutcome::StreamFailed, {kAck}, 1, 0, SessionEnd::Closed},
      {"drop-byte:2:256", CommandOutcome::StreamFailed, {kAck}, 2, 0, SessionEnd::Closed},
      {"hangup-after-page:0", CommandOutcome::StreamFailed, {kAck}, 1, 0, SessionEnd::Hangup},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.fault);
    Options options;
    options.faults.push_back(*ParseFault(c.fault));
    const Result result = Download(image, options);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.messages, c.messages);
    EXPECT_EQ(result.summary.pages_programmed, c.pages_programmed);
    EXPECT_EQ(result.summary.pages_refused, c.pages_refused);
    EXPECT_EQ(result.summary.ended_by, c.ended_by);
    // Holds for the successful rows too: a three-page image ends with the session closed, where
    // the full image above ends in a reset.
    EXPECT_FALSE(result.summary.reset_seen);
    if (c.outcome == CommandOutcome::Success) {
      Bytes padded = image;
      // The image is 3 * 256 - 56 = 712 bytes, so 56 zeros fill its last page up to 768. Only
      // those three pages are compared, not the flash behind them.
      padded.resize(768, 0);
      EXPECT_TRUE(std::equal(padded.begin(), padded.end(), result.flash.begin()));
    }
  }
}

}  // namespace
}  // namespace tilmo::sim::test
