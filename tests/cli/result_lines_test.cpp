// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/result_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tilmo::cli {
namespace {

// Pins the texts a user reads after a download ends: the cause lines under a failure, the line for
// a verified success and the report of a stop by a signal. The Failed helper fills a
// DownloadResult with an outcome, a fault, a count of confirmed pages and the channel's end; tests
// then adjust single fields to reach one branch. Expected texts are compared whole, so a change of
// wording, order or number of lines fails here.
DownloadResult Failed(DownloadOutcome outcome, TransferFault fault, int confirmed = 0,
                      ChannelEnd end = ChannelEnd::Open) {
  DownloadResult result;
  result.outcome = outcome;
  result.fault = fault;
  // The total is set only when a page was confirmed: Failed(..., 100) gives 100 of 512, while the
  // default gives 0 of 0.
  result.pages_total = confirmed > 0 ? 512 : 0;
  result.pages_confirmed = confirmed;
  result.channel_end = {end, 0};
  return result;
}

// The lines under each failure's message, in the order the user reads them.
TEST(FailureCauseLines, SayWhatHappenedAndWhatToDoNext) {
  // The count of 0 is the same one the loop below passes to FailureCauseLines; the wording itself
  // is pinned in the NoMonitorText test.
  const std::string nothing_answered = NoMonitorText("/dev/ttyUSB0", 0);
  // For a missing monitor this line stands in place of the advice about silence. For a broken
  // stream it comes first and the page count still follows.
  const std::string hung_up =
      "the other end hung up before the calculator's reply came: check the cable and that the "
      "device or the emulator is still there";
  const std::string written_100 =
      "100 of 512 pages written; the calculator holds an incomplete system: run the download "
      "again";
  // Noise gets a cause line of its own before the page count, whereas the NoAck cases expect none.
  // The cause is taken from StreamCauseText, so only its place among the lines is checked here.
  DownloadResult noise = Failed(DownloadOutcome::StreamFailed, TransferFault::Noise, 100);
  noise.failed_page = 100;
  noise.stray_bytes = 3;
  // The flag replaces the usual page count line rather than adding one: with 510 of 512 confirmed,
  // the plain statement that the system is incomplete may no longer hold.
  DownloadResult shifted = Failed(DownloadOutcome::StreamFailed, TransferFault::NoAck, 510);
  shifted.may_have_restarted = true;
  // Only the channel's end differs from the noise case, which shows that a hang-up goes in front
  // of the cause and does not hide it.
  DownloadResult noise_then_hang_up = noise;
  noise_then_hang_up.channel_end = {ChannelEnd::HungUp, 0};
  const struct {
    const char* what;
    DownloadResult result;
    std::vector<std::string> lines;
  } cases[] = {
      {"no monitor", Failed(DownloadOutcome::NoMonitor, TransferFault::None), {nothing_answered}},
      {"no monitor, the line gone",
       Failed(DownloadOutcome::NoMonitor, TransferFault::None, 0, ChannelEnd::HungUp),
       {hung_up}},
      {"upload", Failed(DownloadOutcome::UploadFailed, TransferFault::NoAck), {kUploadFailedText}},
      {"stream timeout",
       Failed(DownloadOutcome::StreamFailed, TransferFault::NoAck, 100),
       {written_100}},
      {"stream timeout, the line gone",
       Failed(DownloadOutcome::StreamFailed, TransferFault::NoAck, 100, ChannelEnd::HungUp),
       {hung_up, written_100}},
      {"noise", noise, {StreamCauseText(noise), written_100}},
      {"noise, then the line gone",
       noise_then_hang_up,
       {hung_up, StreamCauseText(noise), written_100}},
      {"lost step",
       Failed(DownloadOutcome::StreamFailed, TransferFault::LostStep, 7),
       {"7 of 512 pages written; the calculator holds an incomplete system: run the download "
        "again"}},
      {"silence near the end after a refusal",
       shifted,
       {"510 of 512 pages written as far as the calculator's answers tell, but an answer it sent "
        "may have been garbled on the line: the calculator may have taken one page more, set its "
        "boot bit and restarted into a damaged system. If it does not come up in its boot "
        "monitor, bring it back there and run the download again"}},
      {"first page refused",
       Failed(DownloadOutcome::StreamFailed, TransferFault::TooManyRetries),
       {kNoPageConfirmedText}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FailureCauseLines("/dev/ttyUSB0", c.result, 0), c.lines) << c.what;
  }
  // The outcome keeps its default value and all 512 pages are confirmed, so there is no failure to
  // explain and the list must be empty.
  DownloadResult sent;
  sent.pages_total = sent.pages_confirmed = 512;
  EXPECT_TRUE(FailureCauseLines("CV01", sent, 0).empty());
}

// No answer apart from an answer that is not the monitor's, and a serial line's advice apart
// from an emulator pipe's.
TEST(NoMonitorText, TellsSilenceFromAStrangeAnswer) {
  // Two inputs choose the text: the port's name decides between cable and emulator advice, and the
  // count between silence and a strange answer. The counts 37 and 1 also cover the plural and the
  // singular of "byte".
  const struct {
    const char* port;
    std::int64_t received;
    std::string line;
  } cases[] = {
      {"/dev/ttyUSB0", 0,
       "nothing answered on /dev/ttyUSB0: check the cable, that /dev/ttyUSB0 is the calculator's "
       "port, and that the calculator is waiting in its boot monitor"},
      {"CV01", 0,
       "nothing answered on CV01: check that the emulator is running and its calculator waits "
       "in its boot monitor"},
      {"/dev/ttyUSB0", 37,
       "37 bytes came back on /dev/ttyUSB0, but not the boot monitor's answer: /dev/ttyUSB0 may "
       "lead to another device or run at another speed than 115200 baud, or the calculator is "
       "not in its boot monitor; check the port, then restart the calculator into its boot "
       "monitor"},
      {"CV01", 1,
       "1 byte came back on CV01, but not the boot monitor's answer: check that the emulator's "
       "calculator waits in its boot monitor"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NoMonitorText(c.port, c.received), c.line) << c.port << " " << c.received;
  }
  // The third argument of FailureCauseLines must reach NoMonitorText as the received count: with 5
  // the line speaks of a strange answer, not of silence.
  DownloadResult silent;
  silent.outcome = DownloadOutcome::NoMonitor;
  EXPECT_EQ(FailureCauseLines("CV01", silent, 5),
            std::vector<std::string>{NoMonitorText("CV01", 5)});
}

// The agent's ends: what was proven on success, and after every page was written,
// what the calculator's CRC said and whether it was made to start the image.
TEST(VerifiedLines, SayWhatTheCalculatorsCrcProved) {
  // One result is changed step by step through the three checks, so each expected text builds on
  // the fields set before it.
  DownloadResult done;
  done.verified = true;
  done.pages_total = done.pages_confirmed = 512;
  done.image_crc = 0x6FAD019A;
  EXPECT_EQ(VerifiedText(done),
            "verified: CRC-32 0x6FAD019A of 512 pages; 512 written, 0 already equal");
  // Equal pages count as confirmed too, so the written number is the difference: 512 - 475 = 37.
  done.pages_equal = 475;
  EXPECT_EQ(VerifiedText(done),
            "verified: CRC-32 0x6FAD019A of 512 pages; 37 written, 475 already equal");
  // A second attempt adds only the remark in parentheses; the page counts stay as they were.
  done.attempts = 2;
  EXPECT_EQ(VerifiedText(done),
            "verified: CRC-32 0x6FAD019A of 512 pages (second attempt: the first one was not "
            "verified); 37 written, 475 already equal");

  DownloadResult unverified = Failed(DownloadOutcome::Unverified, TransferFault::CrcMismatch, 512);
  unverified.image_crc = 0x6FAD019A;
  // The leading zeros check that a CRC is printed with all eight hex digits, as 0x0000BEEF and not
  // 0xBEEF.
  unverified.device_crc = 0x0000BEEF;
  unverified.crc_received = true;
  DownloadResult garbled = unverified;
  // The device CRC copied from the case above is still in the result, but the flag decides:
  // without a received CRC the value must not be shown.
  garbled.crc_received = false;
  const struct {
    const char* what;
    DownloadResult result;
    std::string line;
  } cases[] = {
      {"two different CRCs", unverified,
       "the calculator's CRC-32 of its flash was 0x0000BEEF, the image's is 0x6FAD019A; it was "
       "reset into its boot monitor with the boot bit clear"},
      {"a report that was no CRC", garbled,
       "the calculator's CRC-32 of its flash was unreadable, the image's is 0x6FAD019A; it was "
       "reset into its boot monitor with the boot bit clear"},
      {"no report", Failed(DownloadOutcome::StreamFailed, TransferFault::NoCrc, 512),
       "every page was written, but the calculator sent no CRC of its flash: it was not made to "
       "start the image; run the download again"},
      {"no answer to the go-ahead",
       Failed(DownloadOutcome::StreamFailed, TransferFault::NoDone, 512),
       "the calculator did not confirm the go-ahead: if it does not start the new system, run "
       "the download again"},
  };
  // Each case has all 512 pages confirmed and expects exactly one line, so the advice about an
  // incomplete system must not appear beside it.
  for (const auto& c : cases) {
    EXPECT_EQ(FailureCauseLines("CV01", c.result, 0), std::vector<std::string>{c.line}) << c.what;
  }
}

// A stop says the same of the calculator as a failure does.
TEST(StopReport, NamesTheSignalAndWhatTheCalculatorHolds) {
  // The signal is passed as its number, 2 for SIGINT and 15 for SIGTERM, and the report must give
  // its name.
  EXPECT_EQ(StopReport(2, Failed(DownloadOutcome::StreamFailed, TransferFault::None, 100)),
            "stopped by SIGINT: 100 of 512 pages written; the calculator holds an incomplete "
            "system: run the download again");
  // With no page confirmed, the report takes its other form and says that the flash is untouched.
  EXPECT_EQ(StopReport(15, DownloadResult{}),
            "stopped by SIGTERM before any page was sent: nothing was written to the "
            "calculator's flash");
}

}  // namespace
}  // namespace tilmo::cli
