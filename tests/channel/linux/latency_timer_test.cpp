// SPDX-License-Identifier: GPL-2.0-or-later
// The USB adapter's latency timer, read from a fake sysfs tree as the kernel lays it out
// (class/tty/NAME/device is the usb-serial port, which holds latency_timer).
#include "channel/latency_timer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tests/channel/temp_dir.h"

namespace tilmo {
namespace {

namespace fs = std::filesystem;

struct TimerCase {
  const char* name;
  const char* port;      // what the user names
  const char* place;     // where the tree holds the timer, under class/tty/ttyUSB0; none: absent
  const char* contents;  // the file's text
  std::optional<int> ms;
};

TEST(LatencyTimer, ReadFromTheAdapterBehindTheTty) {
  const TimerCase cases[] = {
      {"usb-serial port", "/dev/ttyUSB0", "device/latency_timer", "16\n", 16},
      {"low latency already", "/dev/ttyUSB0", "device/latency_timer", "1\n", 1},
      {"an emulator pipe's name", "CV01", "device/latency_timer", "16\n", std::nullopt},
      {"one level up", "/dev/ttyUSB0", "latency_timer", "4\n", 4},
      {"no timer: not a USB adapter", "/dev/ttyUSB0", nullptr, "", std::nullopt},
      {"unreadable contents", "/dev/ttyUSB0", "device/latency_timer", "fast\n", std::nullopt},
      {"another tty", "/dev/ttyS0", "device/latency_timer", "16\n", std::nullopt},
  };
  for (const TimerCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const fs::path sysfs = fs::path(dir.path()) / "sys";
    // class/tty/ttyUSB0/device leads into the device tree, as the kernel's link does.
    const fs::path port = sysfs / "devices" / "usb1" / "1-1:1.0" / "ttyUSB0";
    fs::create_directories(port);
    fs::create_directories(sysfs / "class" / "tty" / "ttyUSB0");
    fs::create_directory_symlink(port, sysfs / "class" / "tty" / "ttyUSB0" / "device");
    const fs::path entry = sysfs / "class" / "tty" / "ttyUSB0";
    const fs::path file = c.place == nullptr ? fs::path()
                          : std::string(c.place) == "latency_timer"
                              ? entry / "device/../latency_timer"
                              : entry / c.place;
    if (c.place != nullptr) std::ofstream(file) << c.contents;

    const std::optional<LatencyTimer> timer = ReadLatencyTimer(c.port, sysfs);
    ASSERT_EQ(timer.has_value(), c.ms.has_value());
    if (!timer) continue;
    EXPECT_EQ(timer->ms, *c.ms);
    EXPECT_EQ(timer->file, file);
  }
}

TEST(LatencyTimer, ALinkToTheDeviceFindsItsTimer) {
  test::TempDir dir;
  const fs::path sysfs = fs::path(dir.path()) / "sys";
  fs::create_directories(sysfs / "class" / "tty" / "ttyUSB3" / "device");
  std::ofstream(sysfs / "class" / "tty" / "ttyUSB3" / "device" / "latency_timer") << "16\n";
  // A by-id link to the device node: the node's name picks the tty.
  const fs::path node = fs::path(dir.path()) / "ttyUSB3";
  std::ofstream(node).put('\0');
  const fs::path link = fs::path(dir.path()) / "usb-Adapter_A123-if00-port0";
  fs::create_symlink(node, link);
  const std::optional<LatencyTimer> timer = ReadLatencyTimer(link.string(), sysfs);
  ASSERT_TRUE(timer);
  EXPECT_EQ(timer->ms, 16);
}

}  // namespace
}  // namespace tilmo
