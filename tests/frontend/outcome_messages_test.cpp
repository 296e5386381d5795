// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontend/outcome_messages.h"

#include <gtest/gtest.h>

namespace tilmo {
namespace {

// The agent's ends after the pages: a stream that broke off reads as the other broken streams; an
// image the calculator's CRC did not confirm has its own message, whichever way it arrives.
TEST(MessageFor, TheAgentsEndsAfterThePages) {
  const OutcomeMessage unverified{
      "The calculator holds an unverified image and was not made to start it: run the download "
      "again",
      "Error"};
  const OutcomeMessage timeout{"timeout waiting for ACK", "Error"};
  const struct {
    DownloadOutcome outcome;
    TransferFault fault;
    OutcomeMessage message;
  } cases[] = {
      {DownloadOutcome::Unverified, TransferFault::CrcMismatch, unverified},
      {DownloadOutcome::StreamFailed, TransferFault::CrcMismatch, unverified},
      {DownloadOutcome::StreamFailed, TransferFault::NoCrc, timeout},
      {DownloadOutcome::StreamFailed, TransferFault::NoDone, timeout},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MessageFor(FromDownload(c.outcome), c.fault), c.message)
        << static_cast<int>(c.outcome) << " " << static_cast<int>(c.fault);
  }
}

}  // namespace
}  // namespace tilmo
