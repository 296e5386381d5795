// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/trace_file.h"

#include <filesystem>

namespace tilmo::cli {

namespace {

// How long one line may wait for a reader of a FIFO or a terminal to make room; after that
// the trace is given up rather than the download held.
constexpr int kTraceStallMs = 100;

std::string CannotWrite(const std::string& path, std::error_code error) {
  const std::string reason = error == std::errc::no_such_device_or_address
                                 ? "no program is reading from it"
                                 : error.message();
  return "cannot write the trace file " + path + ": " + reason;
}

std::string IsTheImage(const std::string& path) {
  return "the trace file " + path + " is the image itself; name another file";
}

std::string IsALink(const std::string& path) {
  return "the trace file " + path +
         " is a symbolic link, which is not followed; name the file itself";
}

std::string Changed(const std::string& path) {
  return "the trace file " + path + " was replaced while it was opened; try again";
}

std::filesystem::path Canonical(const std::string& path) {
  std::error_code error;
  return std::filesystem::weakly_canonical(path, error);
}

// The name itself is a link. A link could lead the trace onto a file that someone else chose,
// to be emptied and written over; the directories above it are the user's own choice.
bool IsSymbolicLink(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_symlink(std::filesystem::symlink_status(path, error));
}

bool IsRegularFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace

std::string TraceFile::Check(const std::string& path, const std::string& image, Links links) {
  std::error_code error;
  if (std::filesystem::exists(path, error)) {
    if (std::filesystem::equivalent(path, image, error)) return IsTheImage(path);
  } else if (Canonical(path) == Canonical(image)) {
    return IsTheImage(path);
  }
  if (links == Links::Refuse && IsSymbolicLink(path)) return IsALink(path);
  return {};
}

std::string TraceFile::Open(const std::string& path, const std::string& image, Links links) {
  // Nothing is opened that is the image under another name, or a link where links are refused.
  if (std::string refusal = Check(path, image, links); !refusal.empty()) return refusal;
  platform::OutputFile file;
  if (const std::error_code failed = file.Open(path)) return CannotWrite(path, failed);
  // The name may have changed hands since it was looked at: it must not be a link now, and a
  // file under it must be the one that was opened.
  if (links == Links::Refuse) {
    if (IsSymbolicLink(path)) return IsALink(path);
    if (IsRegularFile(path) && !file.Is(path)) return Changed(path);
  }
  if (file.Is(image)) return IsTheImage(path);
  file_ = std::move(file);
  path_ = path;
  return {};
}

std::string TraceFile::Start() {
  if (!file_.IsOpen()) return {};
  if (const std::error_code failed = file_.TruncateRegular()) {
    file_ = platform::OutputFile();
    return CannotWrite(path_, failed);
  }
  return {};
}

void TraceFile::Line(std::string_view text) {
  if (!file_.IsOpen() || error_) return;
  std::string line(text);
  line += '\n';
  error_ = file_.WriteAll(line, kTraceStallMs);
}

}  // namespace tilmo::cli
