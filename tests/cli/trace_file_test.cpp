// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/trace_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "tests/channel/temp_dir.h"
#include "tests/cli/client_fixture.h"

namespace tilmo::cli {
namespace {

using test::ReadText;
using test::WriteText;

// Checks the trace file against real files, a full device and FIFOs in a temporary directory. Open
// prepares the target and returns an empty string or a message, Start empties an old trace, and
// Line or the function from Sink writes one line each. A failed write is not thrown but kept, to
// be asked for with Error.
TEST(TraceFile, WritesWholeLinesAndEmptiesAnOldTraceOnlyOnceStarted) {
  tilmo::test::TempDir dir;
  const std::string image = dir.path() + "/os.bin";
  WriteText(image, "image");
  const std::string path = dir.path() + "/trace.txt";
  WriteText(path, "an older and longer trace\n");
  {
    TraceFile trace;
    ASSERT_EQ(trace.Open(path, image, TraceFile::Links::Follow), "");
    // Opening alone must leave the old trace intact, so a run that ends before Start does not cost
    // the user the earlier one.
    EXPECT_EQ(ReadText(path), "an older and longer trace\n");
    ASSERT_EQ(trace.Start(), "");
    trace.Line("# first");
    trace.Sink()("+     0.001 ms > 80");
    EXPECT_FALSE(trace.Error());
  }
  EXPECT_EQ(ReadText(path), "# first\n+     0.001 ms > 80\n");
  EXPECT_EQ(ReadText(image), "image");
}

TEST(TraceFile, AFullDeviceIsKeptAsTheErrorAndTheRestDropped) {
  tilmo::test::TempDir dir;
  const std::string image = dir.path() + "/os.bin";
  WriteText(image, "image");
  TraceFile trace;
  // On Linux /dev/full opens normally and fails each write for lack of space, so the error can
  // appear only at the first Line.
  ASSERT_EQ(trace.Open("/dev/full", image, TraceFile::Links::Follow), "");
  trace.Line("lost");
  trace.Line("lost too");
  EXPECT_EQ(trace.Error(), std::errc::no_space_on_device);
}

TEST(TraceFile, AFifoWithAReaderIsWrittenAndOneWithoutIsRefusedAtOnce) {
  tilmo::test::TempDir dir;
  const std::string image = dir.path() + "/os.bin";
  WriteText(image, "image");
  const std::string fifo = dir.path() + "/trace.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  {
    TraceFile trace;
    EXPECT_EQ(trace.Open(fifo, image, TraceFile::Links::Follow),
              "cannot write the trace file " + fifo + ": no program is reading from it");
    EXPECT_FALSE(trace.IsOpen());
  }
  // The read end must be open before the trace is; O_NONBLOCK lets it open although no writer
  // exists yet.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  {
    TraceFile trace;
    ASSERT_EQ(trace.Open(fifo, image, TraceFile::Links::Follow), "");
    trace.Line("# over the FIFO");
    EXPECT_FALSE(trace.Error());
  }
  char text[64] = {};
  // The text has 15 characters and the line feed makes 16; the zeroed buffer ends the string for
  // the next check.
  EXPECT_EQ(::read(reader, text, sizeof text), 16);
  EXPECT_STREQ(text, "# over the FIFO\n");
  ::close(reader);
}

TEST(TraceFile, AReaderThatStopsReadingCostsTheTraceNotTheDownload) {
  tilmo::test::TempDir dir;
  const std::string image = dir.path() + "/os.bin";
  WriteText(image, "image");
  const std::string fifo = dir.path() + "/trace.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  TraceFile trace;
  ASSERT_EQ(trace.Open(fifo, image, TraceFile::Links::Follow), "");
  // Far more than a pipe holds; each line waits a moment for room, then the trace gives up.
  const std::string line(4000, 'x');
  // Up to 200 lines of 4000 characters make about 800 kB, while a Linux pipe holds 64 KiB by
  // default. The loop ends at the first error.
  for (int i = 0; i < 200 && !trace.Error(); ++i) trace.Line(line);
  EXPECT_EQ(trace.Error(), std::errc::resource_unavailable_try_again);
  ::close(reader);
}

}  // namespace
}  // namespace tilmo::cli
