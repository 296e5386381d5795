// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>

#include "channel/io_object.h"

namespace tilmo {

// The client end of a calculator emulator's local pipe.
class TPipeIO final : public TIOObject {
 public:
  TPipeIO() = default;
  ~TPipeIO() override { Close(); }

  // A channel on a stream socket that is connected already (the bench's and the tests' socket
  // pairs), owning the handle from now on.
  static std::unique_ptr<TPipeIO> Adopt(OsHandle stream);

  bool Open(const std::string& name) override;
  std::int32_t Read(std::span<std::uint8_t> buffer, Timeout timeout) override;
  // An emulator closes its pipe when its calculator resets.
  bool HangUpEndsSession() const override { return true; }

 protected:
  std::int64_t WriteSome(std::span<const std::uint8_t> bytes) override;
};

}  // namespace tilmo
