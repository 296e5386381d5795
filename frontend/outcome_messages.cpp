// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontend/outcome_messages.h"

#include "frontend/messages.h"

namespace tilmo {

namespace {

// Turns the end of a download into the text and caption to show, and formats the time it took.
// MessageFor decides by the outcome; only a failed upload or page stream passes the fault on to
// TransferMessage, so for the other outcomes the fault has no effect. Neither switch has a default
// label, so a compiler that warns of unhandled enumerators can point at a value added later.
std::optional<OutcomeMessage> TransferMessage(TransferFault fault) {
  switch (fault) {
    case TransferFault::None:
      return std::nullopt;
    case TransferFault::NoStart:
      return OutcomeMessage{kUnableToInitXModem, kCaptionError};
    case TransferFault::NoAck:
    // These faults share one text, so the message alone does not tell which of them ended the
    // transfer.
    case TransferFault::Noise:
    case TransferFault::NoCrc:
    case TransferFault::NoDone:
      return OutcomeMessage{kTimeoutWaitingForAck, kCaptionError};
    case TransferFault::NoFinalAck:
      return OutcomeMessage{kTimeoutWaitingForFinalAck, kCaptionError};
    case TransferFault::TooManyRetries:
      return OutcomeMessage{kTooManyRetries, kCaptionError};
    case TransferFault::TooLarge:
      return OutcomeMessage{kBufferTooLarge, kCaptionError};
    case TransferFault::OutOfStep:
      return OutcomeMessage{kLoaderOutOfStep, kCaptionError};
    case TransferFault::TwoAnswers:
      return OutcomeMessage{kLoaderTwoAnswers, kCaptionError};
    case TransferFault::LostStep:
      return OutcomeMessage{kLoaderLostStep, kCaptionError};
    case TransferFault::LastPageRefused:
      return OutcomeMessage{kLastPageRefused, kCaptionError};
    case TransferFault::CrcMismatch:  // the calculator is back in its boot monitor
      return OutcomeMessage{kUnverifiedImage, kCaptionError};
  }
  // Reached only by a value that no case names; it shows no message, as None does.
  return std::nullopt;
}

}  // namespace

std::optional<OutcomeMessage> MessageFor(CommandOutcome outcome, TransferFault fault) {
  switch (outcome) {
    case CommandOutcome::Success:
    case CommandOutcome::Ignored:
    case CommandOutcome::PrepareFailed:
    case CommandOutcome::ImageUnreadable:
    case CommandOutcome::Declined:  // the step that said no tells why
      return std::nullopt;
    case CommandOutcome::NoFile:
      return OutcomeMessage{kCanNotFindTheFile, kCaptionLowerError};
    case CommandOutcome::EmptyFile:
      return OutcomeMessage{kFileIsEmpty, kCaptionLowerError};
    case CommandOutcome::FileTooLarge:
      return OutcomeMessage{kFileTooLarge, kCaptionLowerError};
    case CommandOutcome::NoConnection:
      return OutcomeMessage{kCouldNotConnect, kCaptionLowerError};
    case CommandOutcome::NoMonitor:
      return OutcomeMessage{kUnableToConnect, kCaptionError};
    case CommandOutcome::UploadFailed:
    case CommandOutcome::StreamFailed:
      // A failed outcome that comes with TransferFault::None gives no message.
      return TransferMessage(fault);
    case CommandOutcome::Unverified:
      return OutcomeMessage{kUnverifiedImage, kCaptionError};
  }
  return std::nullopt;
}

std::string ElapsedText(std::int64_t start, std::int64_t end, std::int64_t ticks_per_second) {
  // The division drops the fraction: 2999 ticks at 1000 a second give 2 seconds. A rate of zero or
  // less gives 0 instead of a division by zero.
  const std::int64_t seconds = ticks_per_second > 0 ? (end - start) / ticks_per_second : 0;
  return "sent in " + std::to_string(seconds) + " seconds";
}

}  // namespace tilmo
