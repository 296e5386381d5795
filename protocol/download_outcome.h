// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

namespace tilmo {

// One value per way a download over an open channel can end; what the front ends turn away
// before that (a second press, a missing file, a port that does not open) is theirs.
enum class DownloadOutcome {
  Success,
  EmptyFile,        // an empty image: nothing to write
  FileTooLarge,     // more pages than the flash holds
  ImageUnreadable,  // the image could not be read once the loader ran
  NoMonitor,        // the boot monitor did not answer
  Declined,         // the caller's step before anything is written said no (a backup failed)
  PrepareFailed,    // the preparation read came back short
  UploadFailed,     // the loader's upload failed
  StreamFailed,     // the page stream failed
  // The calculator's CRC of its flash differed from the image's twice: it holds an unverified
  // image and was not made to start it.
  Unverified,
};

// What went wrong inside the upload or the page stream.
enum class TransferFault {
  None,
  NoStart,          // no "C" from the receiver or the loader
  NoAck,            // silence after a block or a page
  NoFinalAck,       // no ACK for the end of transmission
  TooManyRetries,   // a block or page refused again and again
  TooLarge,         // an image past the flash's pages, or an upload past XModem's 20-bit length
  Noise,            // stray bytes where a page's answer was due, and no answer
  OutOfStep,        // an answer to a full image's last page, which the loader never sends
  TwoAnswers,       // a second answer while the line should stay quiet after a refusal
  LostStep,         // pages refused once each in a row: the loader is a byte ahead of the host
  LastPageRefused,  // a full image's last page refused: stopped with the boot bit clear
  NoCrc,            // no CRC of the flash from the agent after the last page
  // The calculator's CRC of its flash differs from the image's (or came as no hex): "N" sent, it
  // resets into its boot monitor with the boot bit clear.
  CrcMismatch,
  NoDone,  // no "D" from the agent after the go-ahead
};

}  // namespace tilmo
