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

std::filesystem::path Canonical(const std::string& path) {
  std::error_code error;
  return std::filesystem::weakly_canonical(path, error);
}

}  // namespace

std::string TraceFile::Open(const std::string& path, const std::string& image) {
  // Nothing is opened, let alone emptied, that is the image under another name.
  std::error_code error;
  if (std::filesystem::exists(path, error)) {
    if (std::filesystem::equivalent(path, image, error)) return IsTheImage(path);
  } else if (Canonical(path) == Canonical(image)) {
    return IsTheImage(path);
  }
  platform::OutputFile file;
  if (const std::error_code failed = file.Open(path)) return CannotWrite(path, failed);
  // The name may have changed hands since it was looked at.
  if (file.Is(image)) return IsTheImage(path);
  if (const std::error_code failed = file.TruncateRegular()) return CannotWrite(path, failed);
  file_ = std::move(file);
  return {};
}

void TraceFile::Line(std::string_view text) {
  if (!file_.IsOpen() || error_) return;
  std::string line(text);
  line += '\n';
  error_ = file_.WriteAll(line, kTraceStallMs);
}

}  // namespace tilmo::cli
