// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "sim/byte_queue.h"
#include "sim/fault.h"
#include "sim/fd_wait.h"
#include "sim/held_replies.h"
#include "sim/line_faults.h"
#include "sim/session_end.h"

namespace tilmo::sim {

// The calculator's end of the line over a connected stream fd: a reader thread fills the input
// queue, Send writes (paced when a byte time is set, held back when a reply delay is set). The
// fd stays open; the owner closes it.
//
// The line's own faults strike here, where the device hands it bytes or takes them: lost,
// corrupted and added bytes, hang-ups, a line that trickles noise. The device only ever sees
// a line that closed.
class Link {
 public:
  // on_closed_idle runs on the reader thread when the peer has gone and the session has not
  // ended by itself within a grace period (the running code may not be reading any more).
  // on_gone runs on the device's thread when a fault of the line hangs it up (Hangup) or
  // closes it cleanly (Dropped).
  // reply_delay: how much later than clocked out the device's bytes reach the host (a USB
  // adapter's latency timer); 0 for none.
  Link(int fd, SimClock::duration byte_time, SimClock::duration reply_delay,
       std::function<void()> on_closed_idle,
       std::function<void(bool, std::span<const std::uint8_t>)> on_line = {},
       std::vector<Fault> faults = {}, std::function<void(SessionEnd)> on_gone = {});
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // Starts the reader thread.
  void Start();
  ByteQueue& Input() { return input_; }
  // The device's bytes, on the line from the device's own time (see ByteQueue) or once the
  // line is free. False when the line is gone; the queue is then closed.
  bool Send(std::span<const std::uint8_t> bytes);
  bool SendByte(std::uint8_t byte) { return Send(std::span(&byte, 1)); }

  // The running code's serial unit, a byte at a time: the faults of the page stream strike
  // on these. Closed once the line hung up.
  ByteQueue::Wait Take(SimClock::time_point deadline, std::uint8_t& byte);
  bool Put(std::uint8_t byte);
  // The go command started code: the faults that go by the host's bytes count from here.
  void CodeStarts() { faults_.CodeStarts(); }
  // The device has reached the stage, with `last` still to send. True when a fault hangs up
  // the line here: `last` goes out after the line is shut.
  bool HangsUpAt(HangupStage stage, std::span<const std::uint8_t> last = {});
  // The device has taken its read command of the flash number `read` (from 0 in the session).
  // True when a fault hangs up the line here, before any answer.
  bool HangsUpAtFlashRead(int read);
  // Sends the answer to "N#" as the line carries it: noise may go out ahead of it, or the line
  // may carry nothing but a noise byte now and then from here on.
  void AnswerMode(std::span<const std::uint8_t> answer);

  // Bytes still held back reach the host (bounded by the delay): the session ended by itself.
  void Drain();
  // Ends the session: wakes every wait, stops the reader, drops held bytes. Any thread.
  void Stop();
  // Stop, then wait until the reader thread has finished.
  void Join();

 private:
  void ReadLoop();
  void TrickleLoop(std::chrono::milliseconds interval);
  bool WriteAll(std::span<const std::uint8_t> bytes);
  // Writes the bytes and shows them to the trace; false when the line is gone.
  bool Deliver(std::span<const std::uint8_t> bytes);
  // Puts the bytes on the line from `from` on, or once it is free; the first reaches the host
  // `hold` later than it would.
  bool Carry(std::span<const std::uint8_t> bytes, SimClock::time_point from,
             SimClock::duration hold = {});
  // Writes each byte once its bits have been clocked out from `start`, all that are due at once.
  bool ClockOut(std::span<const std::uint8_t> bytes, SimClock::time_point start);
  // Hangs up the line from our side after `last` goes out. On a socket the receiving side is
  // shut first, so that every write of the host from then on fails (EPIPE) even if `last`
  // makes it write again; the sending side stays for the owner to close. A terminal is hung
  // up by its owner closing the master. Nothing that arrived is delivered any more.
  void HangUp(std::span<const std::uint8_t> last = {}, SimClock::duration hold = {});
  // Closes the line from our side as an emulator that dies: what was sent (and what the
  // adapter holds) reaches the host, then the host reads the end of the stream and its writes
  // fail. A terminal is hung up by its owner closing the master.
  void Close();

  int fd_;
  SimClock::duration byte_time_;
  SimClock::time_point line_free_{};
  std::atomic<bool> not_socket_{false};  // a terminal: plain writes from the first ENOTSOCK on
  ByteQueue input_;
  std::function<void()> on_closed_idle_;
  std::function<void(bool, std::span<const std::uint8_t>)> on_line_;
  std::function<void(SessionEnd)> on_gone_;
  LineFaults faults_;  // the device's thread only
  StopEvent stop_;
  std::atomic<bool> broken_{false};
  // Set on the device's thread before the trickle starts; from then on its sends go nowhere.
  bool trickling_ = false;
  std::thread reader_;
  std::thread trickler_;
  // With a reply delay, or a fault that holds a byte back: every byte out goes through it.
  std::unique_ptr<HeldReplies> held_;
};

}  // namespace tilmo::sim
