#pragma once

#include <string>
#include <string_view>
#include <system_error>

#include "channel/trace_io.h"
#include "platform/output_file.h"

namespace tilmo::cli {

// The --trace file. It never holds up the download and never harms the image: it is opened
// without waiting (a FIFO nobody reads is refused) and without truncating, checked against the
// image, and only then emptied. Each line goes out in one system write, so that a trace cut
// short never ends inside a line; the first failed write is kept and the rest of the trace is
// dropped, so that the client can say at the end that the trace is incomplete.
class TraceFile {
 public:
  // Opens `path` for a new trace of a download of `image`, or says why not ("the trace file
  // os.bin is the image itself", "cannot write the trace file t: Permission denied").
  // Empty on success.
  std::string Open(const std::string& path, const std::string& image);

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
  std::error_code error_;
};

}  // namespace tilmo::cli
