// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <system_error>

#include "channel/trace_io.h"
#include "platform/output_file.h"

namespace tilmo::cli {

// The --trace file. It never holds up the download and never harms the image or another file:
// it is opened without waiting (a FIFO nobody reads is refused) and without truncating, checked
// against the image, never through a symbolic link, and emptied only when the run starts, so
// that a run refused after the open leaves an old trace as it was. Each line goes out in one
// system write, so that a trace cut short never ends inside a line; the first failed write is
// kept and the rest of the trace is dropped, so that the client can say at the end that the
// trace is incomplete.
class TraceFile {
 public:
  // Whether a name that is a symbolic link is followed: a name the user gave is, as any
  // program's output file; a name the client made from it (FILE.PORT) is not, since a link
  // there could lead the trace onto a file that someone else chose.
  enum class Links { Follow, Refuse };
  // Why `path` may not take a trace of a download of `image`, as far as can be told without
  // opening it (the image itself, a symbolic link where links are refused); empty when it may.
  static std::string Check(const std::string& path, const std::string& image, Links links);
  // Opens `path` for a new trace of a download of `image`, or says why not ("the trace file
  // os.bin is the image itself", "the trace file t is a symbolic link, which is not followed",
  // "cannot write the trace file t: Permission denied"). Empty on success.
  std::string Open(const std::string& path, const std::string& image, Links links);
  // Empties the open file, once the run that writes it is accepted; or says why not. Empty on
  // success, and when there is no file.
  std::string Start();

  bool IsOpen() const { return file_.IsOpen(); }
  // Appends the line and its line feed.
  void Line(std::string_view text);
  TraceSink Sink() {
    return [this](std::string_view line) { Line(line); };
  }
  // The first write that failed, or none.
  std::error_code Error() const { return error_; }

 private:
  platform::OutputFile file_;
  std::string path_;
  std::error_code error_;
};

}  // namespace tilmo::cli
