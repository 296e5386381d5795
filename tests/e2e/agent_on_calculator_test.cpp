// SPDX-License-Identifier: GPL-2.0-or-later
// The host's side of the agent exchange (protocol/agent_*) against the real agent, uploaded and
// started through the virtual calculator's boot monitor: the two sides were written apart from
// one contract, and meet here. The oracle is the calculator's flash and its non-volatile bits.
#include <gtest/gtest.h>
#include <unistd.h>

#include "channel/pipe_io.h"
#include "device/agent.h"
#include "protocol/agent_read.h"
#include "protocol/agent_write.h"
#include "protocol/loader_upload.h"
#include "protocol/monitor.h"
#include "protocol/padded_image.h"
#include "sim/fault.h"
#include "sim/random_faults.h"
#include "tests/sim/wire.h"

namespace tilmo::sim::test {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kBootBit = 1u << 1;

Bytes Image(std::size_t length, std::uint32_t seed) {
  Bytes bytes(length);
  for (auto& byte : bytes) {
    seed = seed * 1664525 + 1013904223;
    byte = static_cast<std::uint8_t>(seed >> 24);
  }
  return bytes;
}

class NoProgress : public DownloadProgress {
 public:
  void OnProgress(const ProgressEvent&) override {}
};

struct AgentRun {
  bool started = false;  // the monitor answered, and the agent was uploaded and started
  AgentWriteReport report;
  Summary summary;
};

// One session: the monitor woken and prepared, the agent uploaded and started, `work` run over
// the channel when it started. `started_out`, when given, learns whether it did; otherwise a start
// that failed fails the test.
template <typename Work>
Summary ThroughAgent(VirtualCalculator& calculator, Work work, bool* started_out = nullptr) {
  Wire wire(calculator);
  std::unique_ptr<TIOObject> io = TPipeIO::Adopt(OsHandle(dup(wire.HostFd())));
  NoProgress progress;
  const bool started = ConnectMonitor(*io) && PrepareDevice(*io) &&
                       UploadAndStart(*io, AgentImage, progress) == TransferFault::None;
  if (started_out) {
    *started_out = started;
  } else {
    EXPECT_TRUE(started);
  }
  if (started) work(*io, progress);
  io->Close();
  wire.CloseHost();
  EXPECT_TRUE(wire.WaitForEnd(5s)) << "the session did not end when the host closed";
  calculator.Stop();
  return wire.Finish();
}

// One session that writes the image through the agent.
AgentRun WriteThroughAgent(VirtualCalculator& calculator, const Bytes& image,
                           AgentWriteOptions options = {}) {
  AgentRun run;
  run.report.fault = TransferFault::NoStart;
  run.summary = ThroughAgent(
      calculator,
      [&](TIOObject& io, DownloadProgress& progress) {
        run.report = RunAgentWrite(io, image, progress, options);
      },
      &run.started);
  return run;
}

bool FlashHolds(const VirtualCalculator& calculator, const Bytes& image) {
  const Bytes padded = PadToPages(image);
  return std::equal(padded.begin(), padded.end(), calculator.Flash().begin());
}

TEST(AgentOnCalculator, AWholeImageIsWrittenVerifiedAndStarted) {
  VirtualCalculator calculator;
  const Bytes image = Image(131072, 7);
  const AgentRun run = WriteThroughAgent(calculator, image);
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.report.fault, TransferFault::None);
  EXPECT_TRUE(run.report.verified);
  EXPECT_TRUE(run.report.started);
  EXPECT_EQ(run.report.written + run.report.already_equal, 512);
  EXPECT_EQ(run.report.image_crc, run.report.device_crc);
  EXPECT_TRUE(FlashHolds(calculator, image));
  EXPECT_EQ(calculator.NvmBits() & kBootBit, kBootBit);
  EXPECT_TRUE(run.summary.reset_seen);
}

TEST(AgentOnCalculator, OnlyThePagesThatDifferAreWritten) {
  const Bytes image = Image(131072, 11);
  Bytes changed = image;
  const int pages[] = {0, 3, 200, 201, 511};
  for (const int page : pages) changed[static_cast<std::size_t>(page) * 256 + 17] ^= 0x5A;

  const struct {
    const char* what;
    Bytes held;
    Bytes sent;
    AgentWriteOptions options;
    int written;
  } cases[] = {
      {"the image the calculator holds", image, image, {}, 0},
      {"five pages changed", image, changed, {}, 5},
      {"every page asked for", image, image, {true}, 512},
  };
  for (const auto& c : cases) {
    VirtualCalculator calculator;
    calculator.LoadFlash(c.held);
    const AgentRun run = WriteThroughAgent(calculator, c.sent, c.options);
    ASSERT_TRUE(run.started) << c.what;
    EXPECT_EQ(run.report.fault, TransferFault::None) << c.what;
    EXPECT_EQ(run.report.written, c.written) << c.what;
    EXPECT_EQ(run.report.already_equal, 512 - c.written) << c.what;
    EXPECT_EQ(run.summary.pages_programmed, c.written) << c.what;
    EXPECT_TRUE(run.report.verified && run.report.started) << c.what;
    EXPECT_TRUE(FlashHolds(calculator, c.sent)) << c.what;
    EXPECT_EQ(calculator.NvmBits() & kBootBit, kBootBit) << c.what;
  }
}

TEST(AgentOnCalculator, AShortImageIsVerifiedAndTheCalculatorStaysInItsMonitor) {
  VirtualCalculator calculator;
  const Bytes image = Image(40000, 3);
  const AgentRun run = WriteThroughAgent(calculator, image);
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.report.fault, TransferFault::None);
  EXPECT_TRUE(run.report.verified);
  EXPECT_FALSE(run.report.started);
  EXPECT_EQ(run.report.pages, 157);
  EXPECT_TRUE(FlashHolds(calculator, image));
  EXPECT_EQ(calculator.NvmBits() & kBootBit, 0u);
}

TEST(AgentOnCalculator, PagesArriveWhileTheFlashProgramsTheLastOne) {
  Options options;
  options.page_ms = 6;
  VirtualCalculator calculator(options);
  const Bytes image = Image(131072, 5);
  const AgentRun run = WriteThroughAgent(calculator, image, {true});
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.report.fault, TransferFault::None);
  EXPECT_EQ(run.report.written, 512);
  EXPECT_TRUE(FlashHolds(calculator, image));
  EXPECT_EQ(calculator.NvmBits() & kBootBit, kBootBit);
}

// Whatever the line does, the one rule: a success exactly when the flash holds the image with
// bit 1 set, and a failure never leaves bit 1 set over anything else.
TEST(AgentOnCalculator, LineFaultsNeverEndInAFalseSuccess) {
  const Bytes image = Image(131072, 13);
  const struct {
    const char* fault;
    bool recovers;  // the host gets the image in despite it
  } cases[] = {
      {"flip-byte:3:100:1", true},      {"flip-byte:40:2:80", true},
      {"drop-byte:5:100:1", true},      {"drop-byte:7:250:3", true},
      {"extra-byte:9:17:a5", true},     {"stray-reply:2:59", true},
      {"bad-checksum:6:2", true},       {"hangup-in-page:300:10", false},
      {"hangup-after-page:100", false},
  };
  for (const auto& c : cases) {
    const std::optional<Fault> fault = ParseFault(c.fault);
    ASSERT_TRUE(fault) << c.fault;
    Options options;
    options.faults = {*fault};
    VirtualCalculator calculator(options);
    const AgentRun run = WriteThroughAgent(calculator, image);
    ASSERT_TRUE(run.started);
    const bool holds = FlashHolds(calculator, image);
    const bool bit = (calculator.NvmBits() & kBootBit) != 0;
    if (run.report.fault == TransferFault::None) {
      EXPECT_TRUE(holds && bit && run.report.verified) << c.fault;
    } else {
      EXPECT_TRUE(!bit || (holds && run.report.verified)) << c.fault;
    }
    if (c.recovers) {
      EXPECT_EQ(run.report.fault, TransferFault::None) << c.fault;
    }
  }
}

// The virtual calculator's random faults of every form, those of a relay on the line included,
// one session each: no false success, and the bit never set over anything but the image.
TEST(AgentOnCalculator, RandomFaultsNeverEndInAFalseSuccess) {
  const Bytes image = Image(131072, 17);
  RandomFaults draw(20261218, true, true);
  int successes = 0;
  constexpr int kRuns = 24;
  for (int run_index = 0; run_index < kRuns; ++run_index) {
    Options options;
    options.faults = draw.Next();
    std::string faults;
    for (const Fault& fault : options.faults) faults += FaultText(fault) + " ";
    VirtualCalculator calculator(options);
    const AgentRun run = WriteThroughAgent(calculator, image);
    const bool holds = FlashHolds(calculator, image);
    const bool bit = (calculator.NvmBits() & kBootBit) != 0;
    if (run.report.fault == TransferFault::None) {
      ++successes;
      EXPECT_TRUE(holds && bit && run.report.verified) << faults;
    } else {
      EXPECT_TRUE(!bit || (holds && run.report.verified)) << faults;
    }
  }
  // Most faults are ones the exchange recovers from.
  EXPECT_GE(successes, kRuns / 2);
}

// Reads and comparisons change nothing: no page programmed, no non-volatile bit touched.
TEST(AgentOnCalculator, AReadBringsBackTheFlashAndChangesNothing) {
  VirtualCalculator calculator;
  const Bytes held = Image(131072, 23);
  calculator.LoadFlash(held);
  AgentReadReport read;
  const Summary summary =
      ThroughAgent(calculator, [&read](TIOObject& io, DownloadProgress& progress) {
        read = RunAgentRead(io, 0, 512, progress);
      });
  EXPECT_EQ(read.fault, TransferFault::None);
  EXPECT_TRUE(std::equal(read.bytes.begin(), read.bytes.end(), held.begin(), held.end()));
  EXPECT_EQ(summary.pages_programmed, 0);
  EXPECT_EQ(calculator.NvmBits(), 0u);
  EXPECT_TRUE(summary.reset_seen);
}

TEST(AgentOnCalculator, ACompareNamesThePagesThatDiffer) {
  const Bytes held = Image(131072, 29);
  Bytes other = held;
  for (const int page : {1, 77, 300}) other[static_cast<std::size_t>(page) * 256 + 255] ^= 0x80;
  const Bytes prefix(held.begin(), held.begin() + 40000);
  const struct {
    const char* what;
    const Bytes* image;
    std::vector<int> differing;
    int pages;
  } cases[] = {
      {"the image held", &held, {}, 512},
      {"three pages changed", &other, {1, 77, 300}, 512},
      // The flash holds the rest of the image behind it, not the zeros a download fills with.
      {"the first 40,000 bytes", &prefix, {156}, 157},
  };
  for (const auto& c : cases) {
    VirtualCalculator calculator;
    calculator.LoadFlash(held);
    AgentCompareReport compare;
    const Summary summary =
        ThroughAgent(calculator, [&](TIOObject& io, DownloadProgress& progress) {
          compare = RunAgentCompare(io, *c.image, progress);
        });
    EXPECT_EQ(compare.fault, TransferFault::None) << c.what;
    EXPECT_EQ(compare.pages, c.pages) << c.what;
    EXPECT_EQ(compare.differing, c.differing) << c.what;
    EXPECT_EQ(summary.pages_programmed, 0) << c.what;
  }
}

}  // namespace
}  // namespace tilmo::sim::test
