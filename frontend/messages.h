// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

namespace tilmo {

// Texts the Download command shows, as users know them (the typo included).
inline constexpr char kCaptionLowerError[] = "error";
inline constexpr char kCanNotFindTheFile[] = "Can not find the file";
inline constexpr char kCouldNotConnect[] = "Error, cound not connect to calculator";
inline constexpr char kUnableToConnect[] = "Unable to connect";
// An image past the loader's 512 pages would leave the calculator booting a truncated system.
inline constexpr char kFileTooLarge[] =
    "The file is too large: the calculator takes at most 131072 bytes (512 pages)";

// An empty image has no page to write; the loader would be started for nothing.
inline constexpr char kFileIsEmpty[] = "The file is empty: there is nothing to write";
// After a full image whose last page could not be probed for lost bytes: the loader's silence
// may be its reset or a wait for the rest of the page.
inline constexpr char kLastPageUnconfirmed[] =
    "the last page could not be confirmed: if the calculator does not start, run the download "
    "again";
// After the verifying loader's CRC of the flash differed from the image's: the calculator comes
// back in its boot monitor, its boot bit clear.
inline constexpr char kUnverifiedImage[] =
    "The calculator holds an unverified image and was not made to start it: run the download "
    "again";
// The status line after a failed download; the message box has said why.
inline constexpr char kDownloadFailed[] = "download failed";

}  // namespace tilmo
