#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <span>

#include "channel/io_object.h"

namespace tilmo {

// A channel that passes everything to another and logs every byte both ways for support: one
// line per system read or write, with the time since the previous line, the direction
// ("> " host to device, "< " device to host) and the bytes in hex.
class TTraceIO final : public TIOObject {
 public:
  TTraceIO(std::unique_ptr<TIOObject> inner, std::ostream& log);
  ~TTraceIO() override { Close(); }

  // The inner channel is opened already; opening again goes to it.
  bool Open(const std::string& name) override;
  std::int32_t Read(std::span<std::uint8_t> buffer, std::int32_t timeout) override;

 protected:
  std::int64_t WriteSome(std::span<const std::uint8_t> bytes) override;
  void ReleaseHandle() override;

 private:
  void Log(char direction, std::span<const std::uint8_t> bytes);
  void Mirror() { Handle = inner_->Handle; }

  std::unique_ptr<TIOObject> inner_;
  std::ostream& log_;
  std::int64_t last_ = 0;
};

}  // namespace tilmo
