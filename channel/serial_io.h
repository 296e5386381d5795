#pragma once

#include "channel/io_object.h"

namespace tilmo {

// A serial port at 115200 baud, 8N1, no flow control, DTR and RTS off, opened exclusively.
class TRS232IO final : public TIOObject {
 public:
  TRS232IO() = default;
  ~TRS232IO() override { Close(); }

  bool Open(const std::string& name) override;
  std::int32_t Read(std::span<std::uint8_t> buffer, std::int32_t timeout) override;
};

}  // namespace tilmo
