// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "channel/connection_obstacle.h"
#include "channel/os_handle.h"
#include "channel/timeout.h"

namespace tilmo {

// The drain at close reads chunks of this many bytes, each waiting at most kDrainTimeout.
inline constexpr Timeout kDrainTimeout{100};
inline constexpr std::int32_t kDrainChunk = 100;
// The drain at close ends after this long even while bytes keep arriving (a peer that floods
// the line, a device that never stops talking), plus the one read then under way.
inline constexpr Timeout kDrainLimit{1024};

// Why a channel is no longer open. The first cause is kept; a front end may show it beside
// the system's own texts.
enum class ChannelEnd {
  Open,          // still open, or never opened
  ClosedByHost,  // Close() on a healthy channel
  HungUp,        // the far end closed its side cleanly
  ReadFailed,    // the system's read failed (error holds errno)
  WriteFailed,   // the system's write failed or made no progress (error holds errno, or 0)
};
struct ChannelEndCause {
  ChannelEnd end = ChannelEnd::Open;
  int error = 0;
};

// "the connection was hung up", "the port went away (EIO: Input/output error)", ...
std::string DescribeChannelEnd(const ChannelEndCause& cause);

struct OpenResult;

// One open byte stream to the calculator or its emulator. A channel never throws and never
// shows anything: a failed write or read closes it quietly, and the callers then see reads
// that return nothing.
class TIOObject {
 public:
  TIOObject() = default;
  TIOObject(const TIOObject&) = delete;
  TIOObject& operator=(const TIOObject&) = delete;
  // Gives back a handle still held, without a drain: the drain needs the kind's own Read,
  // which is gone by the time this one runs, so every kind is final and its destructor calls
  // Close(). A kind that forgot would still let its handle go; the channel contract tests show
  // the missing drain where the far end can tell (a socket let go with input unread resets).
  virtual ~TIOObject() = default;

  virtual bool Open(const std::string& name) = 0;
  virtual bool IsOpen() const;
  // Returns once buffer.size() bytes arrived or the time limit passed; the count got.
  virtual std::int32_t Read(std::span<std::uint8_t> buffer, Timeout timeout) = 0;
  virtual void Write(std::span<const std::uint8_t> bytes);

  void WriteByte(std::uint8_t value);
  // The byte as 0..255, or -1 when nothing arrived in time.
  std::int32_t ReadByte(Timeout timeout);
  // Drains what is still arriving (until the line stays quiet for one read's time limit, or
  // for kDrainLimit at the most), then releases the handle.
  void Close();
  // Releases the handle without a drain of its own, for a wrapper that has just drained the line
  // through this channel: a close waits for silence once, not once per layer.
  void CloseDrained();

  // Picks the kind by name, opens it, and hands back an open channel or none.
  static std::unique_ptr<TIOObject> OpenIOObject(const std::string& name);
  // The same open, and when it fails, what stood in the way as the open itself met it (the
  // missing device, the refusal, the port another program holds), with the details only a
  // look around can add (who holds the port, the device a pipe name may have meant).
  static OpenResult OpenConnection(const std::string& name);
  // The connection list: serial ports (sorted), then emulator pipes.
  static std::vector<std::string> ListConnections();

  // What stood in the way of the last Open, where it failed and the kind can tell; Unknown
  // otherwise.
  const ConnectionObstacle& OpenObstacle() const { return open_obstacle_; }

  // How the channel ended; Open while it is open.
  const ChannelEndCause& EndCause() const { return end_cause_; }
  // True where the far end closing its side is its normal way to end a session (an emulator
  // closes its pipe when the calculator resets); false where it means the device went away.
  virtual bool HangUpEndsSession() const { return false; }
  // A note for a trace of the line, where the channel keeps one; nothing otherwise.
  virtual void Annotate(std::string_view /*note*/) {}

  // The system's handle while the channel is open, 0 once it is not. Only kinds set it: at
  // their open, or when a test or the bench hands them an open descriptor (Adopt).
  THandle Handle() const { return handle_.Get(); }

 protected:
  // Kinds call this when their open fails, with what the open met; an open starts afresh.
  void RecordObstacle(ConnectionObstacle obstacle) { open_obstacle_ = std::move(obstacle); }

  // Kinds call this when a read fails or the far end hangs up; the first cause wins.
  void RecordEnd(ChannelEnd end, int error = 0);

  // Kinds: the handle of a new connection, owned by the channel from now on.
  void TakeHandle(OsHandle handle) { handle_ = std::move(handle); }
  // Fakes with no handle of the system's, and wrappers that show their inner channel's: the
  // channel counts as open while `shown` is a handle, and never gives it back.
  void ShowHandle(THandle shown) { handle_ = OsHandle::Unowned(shown); }
  void OpenWithoutHandle() { ShowHandle(kFakeHandle); }
  // Lets the handle go at once, without a drain (a failed read, the end of Close): OnRelease
  // first, then the handle goes back to the system. Handle() is 0 afterwards.
  void ReleaseHandle();
  // What a kind does before its handle goes: the serial kind puts the port's settings back, a
  // wrapper closes its inner channel, a fake counts.
  virtual void OnRelease() {}

  // One system write of the bytes; the count written, or -1 on failure.
  virtual std::int64_t WriteSome(std::span<const std::uint8_t> bytes);

 private:
  // What a fake's Handle() shows: not 0, and never the handle of a channel opened by name
  // (those keep their descriptors above the standard streams).
  static constexpr THandle kFakeHandle = 1;

  OsHandle handle_;
  ChannelEndCause end_cause_;
  ConnectionObstacle open_obstacle_;
};

// An open by name: the open channel, or none and what stood in the way of it.
struct OpenResult {
  std::unique_ptr<TIOObject> io;
  ConnectionObstacle obstacle = {};  // Unknown when the channel opened
};

void SendString(TIOObject& io, std::string_view text);

}  // namespace tilmo
