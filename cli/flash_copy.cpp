// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/flash_copy.h"

#include <filesystem>

#include "cli/texts.h"
#include "platform/saved_file.h"

namespace tilmo::cli {

namespace {

namespace fs = std::filesystem;

// Decides whether a path may take a copy of the flash, and later writes a finished read to it.
// CheckCopyTarget belongs before the reading and returns an empty text for a usable path;
// SaveFlashCopy comes after it and turns the read, or its failure, into a report. Paths that
// cannot be resolved are compared as given.
fs::path Canonical(const std::string& path) {
  std::error_code error;
  const fs::path canonical = fs::weakly_canonical(path, error);
  return error ? fs::path(path) : canonical;
}

}  // namespace

Report ReadFailure(const FlashReadResult& result) {
  const std::string cause = FlashReadCause(result);
  Report report = Failed(Ending::ReadFailed, FlashNotReadText(cause), cause);
  // Failed builds the report without the page count, so it is added here.
  report.pages_read = result.pages_read;
  return report;
}

namespace {

// Whether `a` and `b` name one file: the same file where both exist, else the same path once
// links and dots are resolved.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  // Compares the files themselves, so two hard links to one file count as the same. An error gives
  // false.
  if (fs::exists(a, error) && fs::exists(b, error)) return fs::equivalent(a, b, error);
  return Canonical(a) == Canonical(b);
}

}  // namespace

std::string CheckCopyTarget(const std::string& what, const std::string& path,
                            const std::string& image, const std::string& trace, bool force) {
  const std::string named = what + " " + path;
  // Comes before the look at `force`, so that not even --force lets the copy replace its own
  // image.
  if (!image.empty() && SameFile(path, image)) {
    return named + " is the image itself; name another file";
  }
  if (!trace.empty() && SameFile(path, trace)) {
    return named + " is the trace file too; name another file for one of them";
  }
  std::error_code error;
  // symlink_status looks at the link and exists follows it, so together they find a link to
  // nowhere. The status below would take it for a free name.
  if (fs::is_symlink(fs::symlink_status(path, error)) && !fs::exists(path, error)) {
    return named + " is a symbolic link to " + fs::read_symlink(path, error).string() +
           ", which does not exist; name the file itself";
  }
  const fs::file_status status = fs::status(path, error);
  if (fs::exists(status)) {
    if (!fs::is_regular_file(status)) {
      return named + " is not a regular file (a folder, a device or a FIFO)";
    }
    if (!force) return named + " exists; add --force to replace it";
    return {};
  }
  fs::path folder = fs::path(path).parent_path();
  // A bare name such as "copy.bin" has no parent path and goes into the current folder.
  if (folder.empty()) folder = ".";
  if (!fs::is_directory(folder, error)) {
    return "the folder of " + named + " does not exist";
  }
  return {};
}

Report SaveFlashCopy(const FlashReadResult& read, const std::string& what, const std::string& path,
                     bool force) {
  // A failed read returns before anything touches the file at `path`.
  if (read.fault != FlashReadFault::None) return ReadFailure(read);
  Report report;
  report.pages_read = read.pages_read;
  if (const std::error_code error = platform::SaveFileWhole(path, read.bytes, force)) {
    const std::string cause = "cannot write " + what + " " + path + ": " + error.message();
    report = Failed(Ending::CopyNotSaved, cause, cause);
    // Failed has replaced the whole report, so the count has to be set again.
    report.pages_read = read.pages_read;
    return report;
  }
  report.ending = Ending::Success;
  report.summary = "read " + std::to_string(read.pages_read) + " pages into " + path;
  return report;
}

}  // namespace tilmo::cli
