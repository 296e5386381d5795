#include "channel/trace_io.h"

#include <cstdio>

#include "channel/clock.h"

namespace tilmo {

TTraceIO::TTraceIO(std::unique_ptr<TIOObject> inner, std::ostream& log)
    : inner_(std::move(inner)), log_(log), last_(PerfCounter()) {
  Mirror();
}

bool TTraceIO::Open(const std::string& name) {
  const bool open = inner_->Open(name);
  Mirror();
  return open;
}

std::int32_t TTraceIO::Read(std::span<std::uint8_t> buffer, std::int32_t timeout) {
  if (!IsOpen() || buffer.empty()) return 0;
  const std::int32_t got = inner_->Read(buffer, timeout);
  Log('<', buffer.first(static_cast<std::size_t>(got)));
  // A failed read closes the inner channel; so is this one then.
  Mirror();
  if (!IsOpen()) log_ << "closed\n";
  return got;
}

std::int64_t TTraceIO::WriteSome(std::span<const std::uint8_t> bytes) {
  // The inner Write loops over partial writes and closes itself on failure.
  Log('>', bytes);
  inner_->Write(bytes);
  Mirror();
  if (!IsOpen()) {
    log_ << "closed\n";
    return -1;
  }
  return static_cast<std::int64_t>(bytes.size());
}

void TTraceIO::ReleaseHandle() {
  // Close drains through this channel's Read, so the inner one has nothing left to drain.
  inner_->Close();
  Mirror();
}

void TTraceIO::Log(char direction, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  const std::int64_t now = PerfCounter();
  const double delta_ms = static_cast<double>(now - last_) * 1000.0 / PerfFrequency;
  last_ = now;
  char head[32];
  std::snprintf(head, sizeof head, "+%10.3f ms %c", delta_ms, direction);
  log_ << head;
  for (const std::uint8_t byte : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02x", byte);
    log_ << hex;
  }
  log_ << '\n';
}

}  // namespace tilmo
