#include "app/load_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tilmo {

namespace {

[[noreturn]] void Fail(const std::string& file_name, int error) {
  std::error_code ec;
  std::string path = std::filesystem::absolute(file_name, ec).string();
  if (ec) path = file_name;
  const std::string reason = error == EWOULDBLOCK ? "The file is in use by another program"
                             : error == EINVAL    ? "It is not a regular file"
                                                  : std::strerror(error);
  throw FileOpenError("Cannot open file \"" + path + "\". " + reason + ".");
}

// Closes the descriptor on every way out.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::string LoadFileAsString(const std::string& file_name) {
  // Non-blocking, so that a FIFO put in the file's place cannot hold the open.
  FileDescriptor file(::open(file_name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.get() < 0) Fail(file_name, errno);
  // Nobody else may hold the file while it is read, as with an unshared open elsewhere.
  if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) Fail(file_name, errno);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) Fail(file_name, errno);
  if (S_ISDIR(info.st_mode)) Fail(file_name, EISDIR);
  if (!S_ISREG(info.st_mode)) Fail(file_name, EINVAL);
  std::string content(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t got = 0;
  while (got < content.size()) {
    const ssize_t n = ::read(file.get(), content.data() + got, content.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(file_name, errno);
    if (n == 0) break;  // the file shrank since fstat
    got += static_cast<std::size_t>(n);
  }
  content.resize(got);
  return content;
}

bool FileExists(const std::string& file_name) {
  struct stat info {};
  return !file_name.empty() && ::stat(file_name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace tilmo
