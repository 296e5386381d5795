// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "channel/io_object.h"

namespace tilmo {

// A channel that passes everything to another one it owns, for wrappers that watch the line
// (a trace, a front end's stop request). It holds the inner channel's handle while that is
// open and takes over its end cause once it has ended, so that callers see one channel.
// Header only: front ends outside the channel library derive from it.
class TForwardingIO : public TIOObject {
 public:
  explicit TForwardingIO(std::unique_ptr<TIOObject> inner) : inner_(std::move(inner)) {
    ShowHandle(inner_->Handle());
  }
  // Derived wrappers call Close() in their own destructors, as every kind does.

  // The inner channel is opened already; opening again goes to it.
  bool Open(const std::string& name) override {
    const bool open = inner_->Open(name);
    Follow();
    return open;
  }
  std::int32_t Read(std::span<std::uint8_t> buffer, Timeout timeout) override {
    if (!IsOpen() || buffer.empty()) return 0;
    // Open with a cause recorded only happens inside Close(): the drain. Left to the inner
    // channel's own close, the line is waited on once, not once per wrapper.
    if (EndCause().end == ChannelEnd::ClosedByHost && !WatchesDrain()) {
      inner_->Close();
      Follow();
      return 0;
    }
    const std::int32_t got = inner_->Read(buffer, timeout);
    Passed('<', buffer.first(static_cast<std::size_t>(got)));
    // A failed read closes the inner channel; so is this one then.
    Follow();
    return got;
  }
  bool HangUpEndsSession() const override { return inner_->HangUpEndsSession(); }
  void Annotate(std::string_view note) override { inner_->Annotate(note); }

 protected:
  TIOObject& Inner() { return *inner_; }

  // True for a wrapper that must see the bytes drained at close (a trace): the drain then reads
  // through it, and the inner channel lets go without a drain of its own.
  virtual bool WatchesDrain() const { return false; }
  // Hooks for what passes: '>' host to device, '<' device to host; and the inner channel's end.
  virtual void Passed(char /*direction*/, std::span<const std::uint8_t> /*bytes*/) {}
  virtual void Ended(const ChannelEndCause& /*inner_cause*/) {}

  // Shows the inner channel's handle and, once it has ended, takes over its cause.
  void Follow() {
    const bool was_open = IsOpen();
    ShowHandle(inner_->Handle());
    const ChannelEndCause& cause = inner_->EndCause();
    if (cause.end != ChannelEnd::Open) RecordEnd(cause.end, cause.error);
    if (was_open && !IsOpen()) Ended(cause);
  }

  std::int64_t WriteSome(std::span<const std::uint8_t> bytes) override {
    Passed('>', bytes);
    // The inner Write loops over partial writes and closes itself on failure.
    inner_->Write(bytes);
    Follow();
    return IsOpen() ? static_cast<std::int64_t>(bytes.size()) : -1;
  }
  void OnRelease() override {
    // Reached only by a wrapper that watched the drain: the line was quiet for a whole drain
    // read just now, and a second wait would only hold up the end of every download.
    inner_->CloseDrained();
    Follow();
  }

 private:
  std::unique_ptr<TIOObject> inner_;
};

}  // namespace tilmo
