// SPDX-License-Identifier: GPL-2.0-or-later
// What the serial channel takes for a port on Windows: device names only, never a path that
// could reach a file, and only a handle that is a communications device.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "channel/connection_list.h"
#include "channel/io_object.h"
#include "channel/serial_io.h"
#include "channel/win32/serial_port_check.h"

namespace tilmo {
namespace {

namespace fs = std::filesystem;

TEST(SerialPortName, DeviceNamesAloneOrBehindTheirDevicePrefix) {
  for (const std::string name :
       {"COM1", "COM9", "com10", "COM256", "XCOM7", "\\\\.\\COM9", "\\\\.\\com3"}) {
    // Letter case does not matter, and "XCOM7" shows that the name need not begin with COM.
    EXPECT_TRUE(IsSerialPortName(name)) << name;
  }
  // Most of these contain a valid-looking port name or "com", so finding that text is not enough.
  // Separators of either slant, colons, trailing dots and control characters each spoil a name,
  // and the bare device prefix has no name behind it.
  const std::vector<std::string> refused = {
      "",
      "C:\\Users\\me\\mycom.txt",
      "COM9\\..\\..\\Z:\\x\\victim.txt",
      "COM9/../../x/victim.txt",
      "..\\COM9",
      "COM9..",
      "COM9:",
      "C:mycom.txt",
      "\\\\.\\",
      "\\\\.\\C:\\x\\com.txt",
      "\\\\.\\COM9\\..\\C:\\x",
      "\\\\?\\COM9",
      "\\\\.\\pipe\\com",
      "//./COM9",
      std::string("COM9\n", 5),
      "COM9\x1b[2J",
  };
  for (const std::string& name : refused) EXPECT_FALSE(IsSerialPortName(name)) << name;
}

TEST(SerialPortName, APrefixedNameIsItsOwnDevicePath) {
  EXPECT_EQ(SerialDevicePath("\\\\.\\COM9"), "\\\\.\\COM9");
  // The prefix is added only where it is absent, and the letter case is kept.
  EXPECT_EQ(SerialDevicePath("com9"), "\\\\.\\com9");
}

// Holds a real file whose name contains "com", so that a wrongly accepted path would have
// something to open and damage. Each test gets a fresh file and checks its content at the end.
class FileNamedAsPort : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep simultaneous runs out of each other's directory.
    dir_ = fs::temp_directory_path() /
           ("tilmo-port-" + std::to_string(::GetCurrentProcessId()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    file_ = (dir_ / "mycom.txt").string();
    // The temporary stream closes at the end of this statement, which flushes the text and frees
    // the file for the exclusive open in a later test.
    std::ofstream(file_, std::ios::binary) << kContent;
  }
  void TearDown() override {
    // The error_code overload keeps a failed removal from throwing out of the teardown.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string Content() const {
    std::ifstream in(file_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  static constexpr char kContent[] = "the user's own text, not a port";
  fs::path dir_;
  std::string file_;
};

TEST_F(FileNamedAsPort, IsNeitherOpenedNorWrittenAndSaysSo) {
  // Up from a port's device path to the file: "\\.\COM9\..\..\C:\...".
  const std::vector<std::string> names = {file_, "\\\\.\\" + file_, "COM9\\..\\..\\" + file_,
                                          "\\\\.\\COM9\\..\\..\\" + file_};
  for (const std::string& name : names) {
    // Establishes that the name goes to the serial kind; otherwise the null below could come from
    // another kind of channel and prove nothing about this one.
    ASSERT_EQ(ConnectionKindOf(name), ConnectionKind::Serial) << name;
    EXPECT_EQ(TIOObject::OpenIOObject(name), nullptr) << name;
    // The open says so itself, and a second look finds the same.
    const OpenResult opened = TIOObject::OpenConnection(name);
    EXPECT_EQ(opened.io, nullptr) << name;
    EXPECT_EQ(opened.obstacle.what, ConnectionObstacle::What::NotADevice) << name;
    EXPECT_EQ(opened.obstacle.where, name);
    const ConnectionObstacle obstacle = FindObstacle(name);
    EXPECT_EQ(obstacle.what, ConnectionObstacle::What::NotADevice) << name;
    EXPECT_EQ(obstacle.where, name);
  }
  // Compared after all four spellings have been tried through both open calls, so a write or
  // truncation by any of them is caught here.
  EXPECT_EQ(Content(), kContent);
}

TEST_F(FileNamedAsPort, AHandleOfAFileOrOfAnotherDeviceIsNoPort) {
  // Opened directly, past the name check, to test the handle check by itself. Share mode 0 makes
  // this fail if the file is still open elsewhere.
  HANDLE file = ::CreateFileA(file_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(IsCommunicationsDevice(file));
  ::CloseHandle(file);
  // A character device without line settings.
  HANDLE null = ::CreateFileA("\\\\.\\NUL", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
  ASSERT_NE(null, INVALID_HANDLE_VALUE);
  // Windows reports NUL as a character file type, as it does a serial port, so the file type alone
  // cannot tell them apart.
  EXPECT_FALSE(IsCommunicationsDevice(null));
  ::CloseHandle(null);
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(::CreatePipe(&read_end, &write_end, nullptr, 0));
  EXPECT_FALSE(IsCommunicationsDevice(write_end));
  ::CloseHandle(read_end);
  ::CloseHandle(write_end);
  EXPECT_EQ(Content(), kContent);
}

TEST(MissingPort, SaysItDoesNotExist) {
  // The number lies within the accepted names, which reach at least COM256, so the refusal
  // concerns the device and not the spelling. The test relies on the machine having no such port.
  const OpenResult opened = TIOObject::OpenConnection("COM231");
  EXPECT_EQ(opened.io, nullptr);
  EXPECT_EQ(opened.obstacle.what, ConnectionObstacle::What::DeviceMissing);
  EXPECT_EQ(opened.obstacle.where, "COM231");
  // Asked separately, the lookup must give the same reason as the failed open.
  const ConnectionObstacle obstacle = FindObstacle("COM231");
  EXPECT_EQ(obstacle.what, ConnectionObstacle::What::DeviceMissing);
  EXPECT_EQ(obstacle.where, "COM231");
}

}  // namespace
}  // namespace tilmo
