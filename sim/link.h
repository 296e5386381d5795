#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <thread>

#include "sim/byte_queue.h"
#include "sim/fd_wait.h"

namespace tilmo::sim {

// The calculator's end of the line over a connected stream fd: a reader thread fills the input
// queue, Send writes (paced when a byte time is set). The fd stays open; the owner closes it.
class Link {
 public:
  // on_closed_idle runs on the reader thread when the peer has gone and the session has not
  // ended by itself within a grace period (the running code may not be reading any more).
  Link(int fd, SimClock::duration byte_time, std::function<void()> on_closed_idle,
       std::function<void(bool, std::span<const std::uint8_t>)> on_line = {});
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // Starts the reader thread.
  void Start();
  ByteQueue& Input() { return input_; }
  // False when the line is gone; the queue is then closed.
  bool Send(std::span<const std::uint8_t> bytes);
  bool SendByte(std::uint8_t byte) { return Send(std::span(&byte, 1)); }
  // Hangs up the line from our side after `last` goes out. On a socket the receiving side is
  // shut first, so that every write of the host from then on fails (EPIPE) even if `last`
  // makes it write again; the sending side stays for the owner to close. A terminal is hung
  // up by its owner closing the master. Nothing that arrived is delivered any more.
  void HangUp(std::span<const std::uint8_t> last = {});
  // Ends the session: wakes every wait, stops the reader. Any thread.
  void Stop();
  // Stop, then wait until the reader thread has finished.
  void Join();

 private:
  void ReadLoop();
  bool WriteAll(std::span<const std::uint8_t> bytes);

  int fd_;
  SimClock::duration byte_time_;
  SimClock::time_point line_free_{};
  ByteQueue input_;
  std::function<void()> on_closed_idle_;
  std::function<void(bool, std::span<const std::uint8_t>)> on_line_;
  StopEvent stop_;
  std::atomic<bool> broken_{false};
  std::thread reader_;
};

}  // namespace tilmo::sim
