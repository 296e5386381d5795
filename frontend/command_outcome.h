// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "protocol/download_outcome.h"

namespace tilmo {

// How one download asked for at a front end ended: turned away before a channel was open, or
// the download's own outcome.
enum class CommandOutcome {
  Ignored,       // a download was already running
  NoFile,        // no such file, or not a regular file
  EmptyFile,     // an empty image: nothing to write
  FileTooLarge,  // more than the page loader can program
  NoConnection,  // the channel could not be opened
  Success,
  ImageUnreadable,
  NoMonitor,
  Declined,
  PrepareFailed,
  UploadFailed,
  StreamFailed,
  Unverified,  // the calculator's CRC of its flash differed from the image's twice
};

constexpr CommandOutcome FromDownload(DownloadOutcome outcome) {
  switch (outcome) {
    case DownloadOutcome::Success:
      return CommandOutcome::Success;
    case DownloadOutcome::EmptyFile:
      return CommandOutcome::EmptyFile;
    case DownloadOutcome::FileTooLarge:
      return CommandOutcome::FileTooLarge;
    case DownloadOutcome::ImageUnreadable:
      return CommandOutcome::ImageUnreadable;
    case DownloadOutcome::NoMonitor:
      return CommandOutcome::NoMonitor;
    case DownloadOutcome::Declined:
      return CommandOutcome::Declined;
    case DownloadOutcome::PrepareFailed:
      return CommandOutcome::PrepareFailed;
    case DownloadOutcome::UploadFailed:
      return CommandOutcome::UploadFailed;
    case DownloadOutcome::StreamFailed:
      return CommandOutcome::StreamFailed;
    case DownloadOutcome::Unverified:
      return CommandOutcome::Unverified;
  }
  return CommandOutcome::StreamFailed;
}

}  // namespace tilmo
