#include "sim/pipe_server.h"

#include <fcntl.h>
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
constexpr int kHangUpHoldMs = 5000;

// True when a live server answers on the socket at path.
bool SocketInUse(const sockaddr_un& address) {
  const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  const bool live =
      connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(probe);
  return live;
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
  listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  if (bind(listen_fd_, reinterpret_cast<const sockaddr*>(&staging_address),
           sizeof staging_address) != 0 ||
      listen(listen_fd_, 4) != 0 || chmod(staging.c_str(), 0600) != 0 ||
      rename(staging.c_str(), path_.c_str()) != 0 || pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    const std::string error = std::strerror(errno);
    close(listen_fd_);
    unlink(staging.c_str());
    throw std::runtime_error(path_ + ": " + error);
  }
  thread_ = std::thread([this] { Run(); });
}

PipeServer::~PipeServer() {
  Stop();
  if (thread_.joinable()) thread_.join();
  close(listen_fd_);
  unlink(path_.c_str());
  close(wake_[0]);
  close(wake_[1]);
}

void PipeServer::Stop() {
  if (!results_.RequestStop()) return;
  calculator_.Stop();
  const char byte = 1;
  (void)!write(wake_[1], &byte, 1);
}

void PipeServer::Run() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
    if (fds[1].revents != 0) break;
    if (fds[0].revents == 0) continue;
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    Summary summary = calculator_.Serve(fd);
    if (summary.ended_by == SessionEnd::Hangup) AwaitHostGone(fd);
    close(fd);
    if (!results_.Record(std::move(summary), once_)) break;
  }
  results_.Finish();
}

void PipeServer::AwaitHostGone(int fd) const {
  // The hang-up shut our receiving side, so every later write of the host fails at once. A
  // clean end of stream now could pass for the close at a reset, which the host takes as the
  // normal end after the last page: the sending side stays until the host closes its end
  // (POLLHUP once both directions are shut) or gives up writing.
  pollfd fds[2] = {{fd, 0, 0}, {wake_[0], POLLIN, 0}};
  while (poll(fds, 2, kHangUpHoldMs) < 0 && errno == EINTR) {
  }
}

std::optional<Summary> PipeServer::WaitForSession(std::chrono::milliseconds limit) {
  return results_.Wait(limit);
}

bool PipeServer::Finished() const {
  return results_.Finished();
}

}  // namespace tilmo::sim
