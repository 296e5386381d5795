// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sim/crc16.h"
#include "sim/virtual_calculator.h"

namespace tilmo::sim::test {

// CRC-32 as zlib computes it, bit by bit: the test's own, apart from the host's and the device's.
inline std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
  }
  return ~crc;
}

// Wakes the boot monitor, uploads a loader by XModem-CRC to its load address (padded to whole
// blocks) and sends the go command, as the host does, over `send` (bytes) and `receive`
// (count -> up to that many bytes, bounded). Empty when every step was answered as it should
// be, otherwise the step that was not.
template <typename SendBytes, typename ReceiveBytes>
std::string UploadAndGoOver(SendBytes send, ReceiveBytes receive,
                            std::span<const std::uint8_t> loader) {
  using Bytes = std::vector<std::uint8_t>;
  constexpr std::size_t kBlock = 128;
  const auto text = [&](std::string_view chars) {
    send(std::span(reinterpret_cast<const std::uint8_t*>(chars.data()), chars.size()));
  };
  text("\x80\x80#N#");
  if (receive(2) != Bytes{'\n', '\r'}) return "no answer to the wake-up";
  Bytes image(loader.begin(), loader.end());
  image.resize((image.size() + kBlock - 1) / kBlock * kBlock, 0);
  char command[32];
  std::snprintf(command, sizeof command, "S00200B40,%08zX#", image.size());
  text(command);
  if (receive(1) != Bytes{'C'}) return "no C after the receive command";
  for (std::size_t n = 1; n <= image.size() / kBlock; ++n) {
    const auto block = std::span(image).subspan((n - 1) * kBlock, kBlock);
    const std::uint16_t crc = XModemCrc(block);
    send(Bytes{0x01, std::uint8_t(n), std::uint8_t(255 - n)});
    send(block);
    send(Bytes{std::uint8_t(crc >> 8), std::uint8_t(crc)});
    if (receive(1) != Bytes{0x06}) return "no ACK for block " + std::to_string(n);
  }
  send(Bytes{0x04});
  if (receive(1) != Bytes{0x06}) return "no ACK for the end of transmission";
  text("G00200B40#");
  return {};
}

// The host's end of a socketpair whose other end a VirtualCalculator serves on a thread. Every
// wait is bounded.
class Wire {
 public:
  explicit Wire(VirtualCalculator& calculator) : calculator_(calculator) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
      host_ = fds[0];
      device_ = fds[1];
    }
    thread_ = std::thread([this] {
      summary_ = calculator_.Serve(device_);
      ended_ = true;
    });
  }
  ~Wire() {
    calculator_.Stop();
    Finish();
  }
  int HostFd() const { return host_; }

  void Send(std::span<const std::uint8_t> bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = send(host_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
  void Send(std::string_view text) const {
    Send(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }
  void SendByte(std::uint8_t byte) const { Send(std::span(&byte, 1)); }

  // Up to count bytes, waiting at most `limit` for all of them.
  std::vector<std::uint8_t> Receive(std::size_t count,
                                    std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::vector<std::uint8_t> got;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (got.size() < count) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd fd = {host_, POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
      std::uint8_t buffer[512];
      const ssize_t n = recv(host_, buffer, std::min(sizeof buffer, count - got.size()), 0);
      if (n <= 0) break;
      got.insert(got.end(), buffer, buffer + n);
    }
    return got;
  }
  // Up to count bytes within `limit`, but no longer than the session lasts: once it has ended
  // and nothing more is queued, what came is all there is.
  std::vector<std::uint8_t> ReceiveWhileServing(
      std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::vector<std::uint8_t> got;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
      const bool ended = ended_;  // before the read: its bytes are all in the socket by then
      const auto more = Receive(count - got.size(), std::chrono::milliseconds(10));
      got.insert(got.end(), more.begin(), more.end());
      if (more.empty() && ended) break;
    }
    return got;
  }
  std::vector<std::uint8_t> ReceiveFor(std::chrono::milliseconds window) {
    return Receive(1 << 20, window);
  }

  // UploadAndGoOver this wire.
  std::string UploadAndGo(std::span<const std::uint8_t> loader) {
    return UploadAndGoOver([this](std::span<const std::uint8_t> bytes) { Send(bytes); },
                           [this](std::size_t count) { return Receive(count); }, loader);
  }

  // True once a write of the host fails because the calculator hung up on it (EPIPE), trying
  // a byte every few milliseconds for at most `limit`.
  bool HostWritesFail(std::chrono::milliseconds limit = std::chrono::seconds(2)) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::uint8_t byte = 0xEE;
      if (send(host_, &byte, 1, MSG_NOSIGNAL) < 0) return errno == EPIPE;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // True when the calculator's side of the stream has ended cleanly and nothing is left.
  bool EndOfStream() const {
    std::uint8_t byte = 0;
    return recv(host_, &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
  }

  void CloseHost() {
    if (host_ >= 0) close(host_);
    host_ = -1;
  }
  // Waits for Serve to return (bounded by the caller having ended the session).
  Summary Finish() {
    if (thread_.joinable()) thread_.join();
    CloseHost();
    if (device_ >= 0) close(device_);
    device_ = -1;
    return summary_;
  }
  // Waits up to `limit` for the session to end by itself; true when it did.
  bool WaitForEnd(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ended_ && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return ended_;
  }

 private:
  VirtualCalculator& calculator_;
  int host_ = -1;
  int device_ = -1;
  Summary summary_;
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

}  // namespace tilmo::sim::test
