#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "channel/connection_list.h"
#include "channel/posix/emulator_dir.h"
#include "tests/channel/temp_dir.h"

namespace tilmo {
namespace {

namespace fs = std::filesystem;

// A tty class directory as the kernel lays it out: NAME/device/driver where a driver is bound,
// NAME/type for serial-core ports.
void AddTty(const fs::path& root, const std::string& name, bool driver, const char* type) {
  fs::create_directories(root / name);
  if (driver) fs::create_directories(root / name / "device" / "driver");
  if (type != nullptr) std::ofstream(root / name / "type") << type << '\n';
}

TEST(ListComPorts, ListsPortsWithADriverSortedAsText) {
  test::TempDir dir;
  const fs::path root = dir.path();
  AddTty(root, "ttyS2", true, "4");
  AddTty(root, "ttyS10", true, "4");
  AddTty(root, "ttyS1", true, "0");  // registered, but no UART was found
  AddTty(root, "ttyUSB0", true, nullptr);
  AddTty(root, "ttyACM0", true, nullptr);
  AddTty(root, "tty3", false, nullptr);  // a virtual terminal
  AddTty(root, "ptmx", false, nullptr);
  AddTty(root, "ttyUSB9\nfake-line", true, nullptr);

  std::vector<std::string> list{"/dev/ttyz"};  // appended to, not cleared
  ListComPortsIn(root.string(), list, true);
  EXPECT_EQ(list, (std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyS10", "/dev/ttyS2",
                                            "/dev/ttyUSB0", "/dev/ttyz"}));

  std::vector<std::string> missing;
  ListComPortsIn((root / "nothing").string(), missing, true);
  EXPECT_TRUE(missing.empty());
}

void MakeSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
  ::close(fd);
}

TEST(ListConnections, SerialPortsFirstThenTheEmulatorSocketsThatPassTheRule) {
  test::TempDir dir;
  const fs::path tty = fs::path(dir.path()) / "tty";
  AddTty(tty, "ttyUSB0", true, nullptr);
  const fs::path emulators = fs::path(dir.path()) / "emulators";
  ASSERT_TRUE(MakeEmulatorDir(emulators.string()));
  MakeSocket((emulators / "CV01").string());
  MakeSocket((emulators / "AB12").string());
  MakeSocket((emulators / "cv 3").string());
  std::ofstream(emulators / "CV02");                     // a plain file is no emulator
  MakeSocket((emulators / "CV12\nfake-line").string());  // would forge a line of the listing
  // A link to a real socket elsewhere is not a socket of the directory.
  MakeSocket((fs::path(dir.path()) / "elsewhere").string());
  fs::create_symlink(fs::path(dir.path()) / "elsewhere", emulators / "CV03");

  auto list = ListConnectionsIn(tty.string(), emulators.string());
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], "/dev/ttyUSB0");
  std::sort(list.begin() + 1, list.end());  // the pipes come in the directory's own order
  EXPECT_EQ(list[1], "CV01");
  EXPECT_EQ(list[2], "cv 3");

  // A directory that others may write to could hold anyone's socket: it lists nothing.
  ::chmod(emulators.c_str(), 0755);
  EXPECT_EQ(ListConnectionsIn(tty.string(), emulators.string()),
            std::vector<std::string>{"/dev/ttyUSB0"});
}

TEST(EmulatorDir, TrustsOnlyAPrivateRealDirectory) {
  test::TempDir dir;
  const std::string own = dir.path() + "/own";
  ASSERT_TRUE(MakeEmulatorDir(own));
  EXPECT_TRUE(EmulatorDirTrusted(own));
  const std::string link = dir.path() + "/link";
  ASSERT_EQ(::symlink(own.c_str(), link.c_str()), 0);
  EXPECT_FALSE(EmulatorDirTrusted(link));
  const std::string open = dir.path() + "/open";
  ASSERT_EQ(::mkdir(open.c_str(), 0770), 0);
  ::chmod(open.c_str(), 0770);
  EXPECT_FALSE(EmulatorDirTrusted(open));
  EXPECT_FALSE(MakeEmulatorDir(open));
}

TEST(EmulatorDir, FollowsTheRuntimeDirectory) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string restore = saved ? saved : "";
  ::setenv("XDG_RUNTIME_DIR", "/run/user/1234", 1);
  EXPECT_EQ(EmulatorDirPath(), "/run/user/1234/tilmo");
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(EmulatorDirPath(), "/tmp/tilmo-" + std::to_string(::getuid()));
  if (saved) ::setenv("XDG_RUNTIME_DIR", restore.c_str(), 1);
}

}  // namespace
}  // namespace tilmo
