// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/pipe_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "sim/emulator_dir.h"

namespace tilmo::sim {
namespace {

sockaddr_un SocketAddress(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) throw std::runtime_error(path + ": path too long");
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// How long a hung-up line keeps its sending side for a host that has not let go yet.
constexpr auto kHangUpHold = std::chrono::milliseconds(5000);

// True when a live server answers on the socket at path.
bool SocketInUse(const sockaddr_un& address) {
  const UniqueFd probe(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  return probe.Valid() &&
         connect(probe.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace

PipeServer::PipeServer(VirtualCalculator& calculator, std::string name, bool once)
    : calculator_(calculator), once_(once) {
  if (!IsPlainName(name)) throw std::runtime_error("not a plain pipe name: " + name);
  const std::string dir = EmulatorDirectory();
  PrepareEmulatorDirectory(dir);
  path_ = dir + "/" + name;
  const sockaddr_un address = SocketAddress(path_);

  struct stat info {};
  if (lstat(path_.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode)) throw std::runtime_error(path_ + " exists and is not a socket");
    if (SocketInUse(address)) throw std::runtime_error(path_ + " is in use by another emulator");
    unlink(path_.c_str());  // left behind by an emulator that died
  }
  // The socket is made ready under a hidden name and then moved into place, so that a host
  // that sees the name can connect at once (a bound socket refuses until it listens).
  const std::string staging = dir + "/." + name + "." + std::to_string(getpid());
  const sockaddr_un staging_address = SocketAddress(staging);
  unlink(staging.c_str());
  listener_.Reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener_.Valid()) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  if (bind(listener_.Get(), reinterpret_cast<const sockaddr*>(&staging_address),
           sizeof staging_address) != 0 ||
      listen(listener_.Get(), 4) != 0 || chmod(staging.c_str(), 0600) != 0 ||
      rename(staging.c_str(), path_.c_str()) != 0) {
    const std::string error = std::strerror(errno);
    unlink(staging.c_str());
    throw std::runtime_error(path_ + ": " + error);
  }
  thread_ = std::thread([this] { Run(); });
}

PipeServer::~PipeServer() {
  Stop();
  if (thread_.joinable()) thread_.join();
  unlink(path_.c_str());
}

void PipeServer::Stop() {
  if (!results_.RequestStop()) return;
  calculator_.Stop();
  stop_.Raise();
}

void PipeServer::Run() {
  const FdCondition caller{listener_.Get(), POLLIN, [](short revents) { return revents != 0; }};
  while (WaitFor(caller, stop_, std::nullopt) == WaitEnd::Ready) {
    std::optional<Summary> summary = ServeCaller();
    if (summary && !results_.Record(std::move(*summary), once_)) break;
  }
  results_.Finish();
}

std::optional<Summary> PipeServer::ServeCaller() {
  const UniqueFd connection(accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (!connection.Valid()) return std::nullopt;
  Summary summary = calculator_.Serve(connection.Get());
  if (summary.ended_by == SessionEnd::Hangup) AwaitHostGone(connection);
  // The connection closes here, before the session is reported: whoever hears of its end
  // finds the pipe closed.
  return summary;
}

void PipeServer::AwaitHostGone(const UniqueFd& connection) const {
  // The hang-up shut our receiving side, so every later write of the host fails at once. A
  // clean end of stream now could pass for the close at a reset, which the host takes as the
  // normal end after the last page: the sending side stays until the host closes its end
  // (POLLHUP once both directions are shut) or gives up writing.
  const FdCondition gone{connection.Get(), 0, [](short revents) { return revents != 0; }};
  WaitFor(gone, stop_, kHangUpHold);
}

std::optional<Summary> PipeServer::WaitForSession(std::chrono::milliseconds limit) {
  return results_.Wait(limit);
}

bool PipeServer::Finished() const {
  return results_.Finished();
}

}  // namespace tilmo::sim
