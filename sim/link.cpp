// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/link.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tilmo::sim {
namespace {

// How long the peer may be gone before code that no longer reads the line is halted.
constexpr auto kClosedGrace = std::chrono::milliseconds(2000);
// A peer that takes no bytes for this long is treated as gone.
constexpr auto kWriteStall = std::chrono::milliseconds(5000);
// Held bytes are out this long after the last of them was due; a host that does not take them
// by then is gone.
constexpr auto kDrainLimit = std::chrono::milliseconds(5000);

}  // namespace

Link::Link(int fd, SimClock::duration byte_time, SimClock::duration reply_delay,
           std::function<void()> on_closed_idle,
           std::function<void(bool, std::span<const std::uint8_t>)> on_line,
           std::vector<Fault> faults, std::function<void(SessionEnd)> on_gone)
    : fd_(fd),
      byte_time_(byte_time),
      input_(byte_time),
      on_closed_idle_(std::move(on_closed_idle)),
      on_line_(std::move(on_line)),
      on_gone_(std::move(on_gone)),
      faults_(std::move(faults)) {
  if (reply_delay.count() > 0 || faults_.HoldsReplies()) {
    held_ = std::make_unique<HeldReplies>(
        reply_delay, [this](std::span<const std::uint8_t> bytes) { return Deliver(bytes); });
  }
}

void Link::Start() {
  reader_ = std::thread([this] { ReadLoop(); });
}

void Link::Join() {
  Stop();
  if (held_) held_->Join();
  if (reader_.joinable()) reader_.join();
  if (trickler_.joinable()) trickler_.join();
}

Link::~Link() {
  Join();
}

void Link::Drain() {
  if (held_) held_->Drain(kDrainLimit);
}

void Link::Stop() {
  if (held_) held_->Stop();
  input_.Stop();
  stop_.Raise();
}

void Link::ReadLoop() {
  std::uint8_t buffer[4096];
  // Anything poll reports makes the read tell: bytes, the end of the stream or an error.
  const FdCondition readable{fd_, POLLIN, [](short revents) { return revents != 0; }};
  for (;;) {
    const WaitEnd wait = WaitFor(readable, stop_, std::nullopt);
    if (wait == WaitEnd::Stopped) return;
    if (wait != WaitEnd::Ready) break;
    const ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got > 0) {
      // Arrived now: tracing them must not make them later.
      const auto arrived = SimClock::now();
      const auto bytes = std::span(buffer, static_cast<std::size_t>(got));
      if (on_line_) on_line_(true, bytes);
      input_.Push(bytes, arrived);
      continue;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    break;  // end of stream, or EIO from a terminal whose other side closed
  }
  broken_ = true;
  input_.Close();
  if (SleepUnlessStopped(stop_, kClosedGrace) && on_closed_idle_) on_closed_idle_();
}

bool Link::WriteAll(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    ssize_t put = -1;
    if (!not_socket_) {
      put = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (put < 0 && errno == ENOTSOCK) not_socket_ = true;
    }
    if (not_socket_) put = write(fd_, bytes.data(), bytes.size());
    if (put > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(put));
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && errno == EAGAIN) {
      const FdCondition writable{fd_, POLLOUT, [](short revents) { return revents != 0; }};
      if (WaitFor(writable, stop_, kWriteStall) == WaitEnd::Ready) continue;
    }
    return false;
  }
  return true;
}

bool Link::Send(std::span<const std::uint8_t> bytes) {
  // A trickling line carries none of the device's bytes.
  if (trickling_) return !broken_;
  return Carry(bytes, input_.DeviceTime());
}

bool Link::Deliver(std::span<const std::uint8_t> bytes) {
  if (!WriteAll(bytes)) {
    broken_ = true;
    input_.Close();
    return false;
  }
  if (on_line_) on_line_(false, bytes);
  return true;
}

bool Link::Carry(std::span<const std::uint8_t> bytes, SimClock::time_point from,
                 SimClock::duration hold) {
  if (broken_) return false;
  // A burst starts when the line is free; its bytes follow one another at the line's rate.
  const auto start = std::max(from, line_free_);
  line_free_ = start + byte_time_ * static_cast<long>(bytes.size());
  // Held bytes are the adapter's: the device goes on as soon as it has handed them over.
  if (held_) return held_->Hold(bytes, start + byte_time_, byte_time_, hold);
  if (byte_time_.count() == 0) return Deliver(bytes);
  return ClockOut(bytes, start);
}

bool Link::ClockOut(std::span<const std::uint8_t> bytes, SimClock::time_point start) {
  // Byte i reaches the host once its ten bits are out, at start + (i + 1) byte times: the
  // deadlines come from the start of the burst, so the rate stays exact however late we wake.
  const auto due = [&](std::size_t count) { return start + byte_time_ * static_cast<long>(count); };
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const auto out = std::min<std::size_t>(
        bytes.size(), static_cast<std::size_t>((SimClock::now() - start) / byte_time_));
    if (out > sent) {
      if (!Deliver(bytes.subspan(sent, out - sent))) return false;
      sent = out;
      continue;
    }
    if (!input_.SleepUntil(ChunkDue(due(sent + 1), due(bytes.size())))) return false;
  }
  return true;
}

void Link::HangUp(std::span<const std::uint8_t> last, SimClock::duration hold) {
  broken_ = true;
  shutdown(fd_, SHUT_RD);  // fails with ENOTSOCK on a terminal, which is fine
  if (held_) {
    // What the adapter holds still reaches the host before the line goes.
    const auto start = std::max(SimClock::now(), line_free_);
    held_->Hold(last, start + byte_time_, byte_time_, hold);
    held_->Drain(kDrainLimit);
  } else if (!last.empty()) {
    Deliver(last);
  }
  input_.Discard();
  if (on_gone_) on_gone_(SessionEnd::Hangup);
}

void Link::Close() {
  if (held_) held_->Drain(kDrainLimit);
  broken_ = true;
  shutdown(fd_, SHUT_RDWR);  // fails with ENOTSOCK on a terminal, which is fine
  input_.Discard();
  if (on_gone_) on_gone_(SessionEnd::Dropped);
}

ByteQueue::Wait Link::Take(SimClock::time_point deadline, std::uint8_t& byte) {
  for (;;) {
    // An emulator that dies does so whether or not the host has sent more.
    if (faults_.ClosesNow()) {
      Close();
      return ByteQueue::Wait::Closed;
    }
    if (!faults_.TakeHeld(byte)) {
      const ByteQueue::Wait wait = input_.Next(deadline, byte);
      if (wait != ByteQueue::Wait::Ready) return wait;
    }
    switch (faults_.Take(byte)) {
      case LineFaults::Taken::Deliver:
        return ByteQueue::Wait::Ready;
      case LineFaults::Taken::Lose:
        continue;
      case LineFaults::Taken::HangUp:
        HangUp();
        return ByteQueue::Wait::Closed;
    }
  }
}

bool Link::Put(std::uint8_t byte) {
  const LineFaults::Sent sent = faults_.Send(byte);
  // The code sent what it sent; the host gets what the line made of it.
  byte ^= sent.mask;
  if (sent.hang_up) {
    HangUp(std::span(&byte, 1), sent.hold);
    return false;
  }
  if (trickling_) return !broken_;
  // The stray byte follows on the line's heels, in the same burst.
  const std::uint8_t both[] = {byte, sent.stray.value_or(0)};
  return Carry(std::span(both, sent.stray ? 2 : 1), input_.DeviceTime(), sent.hold);
}

bool Link::HangsUpAt(HangupStage stage, std::span<const std::uint8_t> last) {
  if (!faults_.HangsUpAt(stage)) return false;
  HangUp(last);
  return true;
}

bool Link::HangsUpAtFlashRead(int read) {
  if (!faults_.HangsUpAtFlashRead(read)) return false;
  HangUp();
  return true;
}

void Link::AnswerMode(std::span<const std::uint8_t> answer) {
  if (trickling_) return;
  if (const auto interval = faults_.TrickleInterval()) {
    // From here on the line carries nothing either way: what the host sends is lost too.
    trickling_ = true;
    input_.Mute();
    trickler_ = std::thread([this, interval] { TrickleLoop(*interval); });
    return;
  }
  std::vector<std::uint8_t> bytes = faults_.NoiseAheadOfModeAnswer();
  bytes.insert(bytes.end(), answer.begin(), answer.end());
  Send(bytes);
}

void Link::TrickleLoop(std::chrono::milliseconds interval) {
  // The only sender while the line trickles.
  std::uint32_t seed = 0x9E3779B9;
  do {
    const std::uint8_t noise = LineFaults::NextNoise(seed);
    if (!Carry(std::span(&noise, 1), SimClock::now())) return;
  } while (SleepUnlessStopped(stop_, interval));
}

}  // namespace tilmo::sim
