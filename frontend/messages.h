// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

namespace tilmo {

// Texts the front ends show, as users know them (the typo included).
inline constexpr char kCaptionLowerError[] = "error";
inline constexpr char kCanNotFindTheFile[] = "Can not find the file";
inline constexpr char kCouldNotConnect[] = "Error, cound not connect to calculator";
inline constexpr char kUnableToConnect[] = "Unable to connect";
// An image past the loader's 512 pages would leave the calculator booting a truncated system.
inline constexpr char kFileTooLarge[] =
    "The file is too large: the calculator takes at most 131072 bytes (512 pages)";

// An empty image has no page to write; the loader would be started for nothing.
inline constexpr char kFileIsEmpty[] = "The file is empty: there is nothing to write";
// After the agent's CRC of the flash differed from the image's: the calculator comes
// back in its boot monitor, its boot bit clear.
inline constexpr char kUnverifiedImage[] =
    "The calculator holds an unverified image and was not made to start it: run the download "
    "again";
// The status line after a failed download; the message box has said why.
inline constexpr char kDownloadFailed[] = "download failed";

// Texts of a failed upload or page stream, exactly as users and their support threads know them.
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
// The last page of a full image refused (or found waiting for lost bytes): any further step
// could pass the loader's check with a noise byte in front of it and start a damaged system.
inline constexpr char kLastPageRefused[] =
    "The calculator refused the last page. The download was stopped there, so the calculator "
    "does not start a system that may be damaged: restart it and run the download again";

}  // namespace tilmo
