// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

namespace tilmo {

// Texts the transfer shows, exactly as users and their support threads know them.
inline constexpr char kCaptionError[] = "Error";
inline constexpr char kUnableToInitXModem[] = "Unable to init XModem";
inline constexpr char kTimeoutWaitingForAck[] = "timeout waiting for ACK";
inline constexpr char kTimeoutWaitingForFinalAck[] = "timeout waiting for final ACK";
// A block or page that the far end keeps refusing.
inline constexpr char kTooManyRetries[] = "too many retries waiting for ACK";
inline constexpr char kBufferTooLarge[] = "buffer too large to send";
// The loader answered the last page of a full image, which it never does.
inline constexpr char kLoaderOutOfStep[] =
    "The calculator answered the last page, which its page loader never does: the tool and the "
    "calculator disagree on where the stream is. Restart the calculator and run the download "
    "again";
// A second answer to one page, as when a stray "X" came ahead of the loader's real answer.
inline constexpr char kLoaderTwoAnswers[] =
    "The calculator answered one page twice: the tool and the calculator disagree on which page "
    "is on the line. The download was stopped before its last page, so the calculator does not "
    "start a damaged system: restart it and run the download again";
// A loader found one byte ahead of the stream after a refusal, or pages refused once each in a
// row: a stray byte on the line may have shifted a page, so the stream stopped before the end.
inline constexpr char kLoaderLostStep[] =
    "The calculator lost step with the page stream, as after a stray byte on the line. The "
    "download was stopped before its last page, so the calculator does not start a damaged "
    "system: restart it and run the download again";

}  // namespace tilmo
