// SPDX-License-Identifier: GPL-2.0-or-later
#include "channel/posix/listening_sockets.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/time.h>

#include <array>
#include <cerrno>

#include "platform/posix/scoped_fd.h"

namespace tilmo {

using platform::ScopedFd;

namespace {

// The state a listening socket is in, as the socket diagnostics count states.
constexpr unsigned kListenState = 10;
// Far more answers, and reads of them, than a system has listening sockets: the dump is never
// followed forever.
constexpr int kMostAnswers = 1 << 16;

// The kernel gives the device of the socket's file in its own encoding: 20 bits of minor.
std::uint64_t UserDevice(std::uint32_t kernel_device) {
  return makedev(kernel_device >> 20, kernel_device & 0xFFFFFu);
}

bool Ask(int fd) {
  struct {
    nlmsghdr header;
    unix_diag_req request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  message.request.sdiag_family = AF_UNIX;
  message.request.udiag_states = 1u << kListenState;
  message.request.udiag_show = UDIAG_SHOW_VFS;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  ssize_t sent = 0;
  do {
    sent = ::sendto(fd, &message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&kernel),
                    sizeof kernel);
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(sizeof message);
}

// The file of one answer's socket, where it has one (a socket bound to a name in the
// abstract space has none).
std::optional<FileIdentity> FileOf(const nlmsghdr* header) {
  const auto* socket = static_cast<const unix_diag_msg*>(NLMSG_DATA(header));
  int left = static_cast<int>(header->nlmsg_len) - static_cast<int>(NLMSG_LENGTH(sizeof *socket));
  for (const auto* attribute = reinterpret_cast<const rtattr*>(socket + 1); RTA_OK(attribute, left);
       attribute = RTA_NEXT(attribute, left)) {
    if (attribute->rta_type != UNIX_DIAG_VFS || RTA_PAYLOAD(attribute) < sizeof(unix_diag_vfs)) {
      continue;
    }
    const auto* file = static_cast<const unix_diag_vfs*>(RTA_DATA(attribute));
    return FileIdentity{UserDevice(file->udiag_vfs_dev), file->udiag_vfs_ino};
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::set<FileIdentity>> ListeningSocketFiles() {
  const ScopedFd fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (!fd) return std::nullopt;
  const timeval limit{1, 0};
  if (::setsockopt(fd.Get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0 ||
      !Ask(fd.Get())) {
    return std::nullopt;
  }
  std::set<FileIdentity> files;
  alignas(nlmsghdr) std::array<char, 32768> buffer;
  for (int answers = 0, reads = 0; answers < kMostAnswers && reads < kMostAnswers; ++reads) {
    ssize_t got = 0;
    do {
      got = ::recv(fd.Get(), buffer.data(), buffer.size(), 0);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return std::nullopt;
    // Each answer whole within what came, its length checked before it is followed.
    const auto size = static_cast<std::size_t>(got);
    for (std::size_t at = 0; at + sizeof(nlmsghdr) <= size; ++answers) {
      const auto* header = reinterpret_cast<const nlmsghdr*>(buffer.data() + at);
      if (header->nlmsg_len < sizeof(nlmsghdr) || header->nlmsg_len > size - at) break;
      if (header->nlmsg_type == NLMSG_DONE) return files;
      if (header->nlmsg_type == NLMSG_ERROR) return std::nullopt;
      if (header->nlmsg_type == SOCK_DIAG_BY_FAMILY) {
        if (const auto file = FileOf(header)) files.insert(*file);
      }
      at += NLMSG_ALIGN(header->nlmsg_len);
    }
  }
  return std::nullopt;
}

}  // namespace tilmo
