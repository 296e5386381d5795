// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "channel/channel_kind.h"
#include "channel/linux/serial_kind.h"
#include "channel/posix/emulator_dir.h"
#include "channel/posix/pipe_kind.h"
#include "tests/channel/linux/held_port.h"
#include "tests/channel/socket_file.h"
#include "tests/channel/temp_dir.h"

namespace tilmo {
namespace {

namespace fs = std::filesystem;
using What = ConnectionObstacle::What;

// What a case leaves on the system: the name to open, and where the obstacle should be.
struct Scene {
  std::string name;
  std::string where;
};

// A failed open, and what it should say it met.
struct ObstacleCase {
  const char* label;
  // Sets the scene in a private directory whose emulator directory is `emulators`.
  std::function<Scene(const fs::path& dir, const fs::path& emulators)> set;
  What what;
  DirFault dir_fault = DirFault::None;
};

Scene InEmulators(const fs::path& emulators, const char* name) {
  return {name, emulators.string()};
}

const ObstacleCase kCases[] = {
    {"a missing device",
     [](const fs::path& dir, const fs::path&) {
       const std::string path = (dir / "ttyUSB7").string();
       return Scene{path, path};
     },
     What::DeviceMissing},
    {"a plain file named as a port",
     [](const fs::path& dir, const fs::path&) {
       const std::string path = (dir / "ttyUSB7").string();
       std::ofstream(path) << "not a port";
       return Scene{path, path};
     },
     What::NotADevice},
    {"a missing pipe",
     [](const fs::path&, const fs::path& emulators) { return InEmulators(emulators, "CV02"); },
     What::PipeMissing},
    {"a missing emulator directory",
     [](const fs::path&, const fs::path& emulators) {
       fs::remove(emulators);
       return InEmulators(emulators, "CV02");
     },
     What::PipeMissing},
    {"an emulator directory that others may write to",
     [](const fs::path&, const fs::path& emulators) {
       ::chmod(emulators.c_str(), 0777);
       return InEmulators(emulators, "CV02");
     },
     What::DirIgnored, DirFault::SharedRights},
    {"a plain file in place of the pipe",
     [](const fs::path&, const fs::path& emulators) {
       std::ofstream(emulators / "CV02");
       return InEmulators(emulators, "CV02");
     },
     What::NotASocket},
    {"a link to a socket elsewhere",
     [](const fs::path& dir, const fs::path& emulators) {
       test::MakeSocket((dir / "elsewhere").string());
       fs::create_symlink(dir / "elsewhere", emulators / "CV02");
       return InEmulators(emulators, "CV02");
     },
     What::NotASocket},
    {"a socket nobody answers on",
     [](const fs::path&, const fs::path& emulators) {
       test::MakeSocket((emulators / "CV02").string());
       return InEmulators(emulators, "CV02");
     },
     What::NoAnswer},
};

ChannelKinds KindsWith(const fs::path& emulators) {
  ChannelKinds kinds;
  kinds.push_back(std::make_unique<SerialKind>());
  kinds.push_back(std::make_unique<PipeKind>(emulators.string()));
  return kinds;
}

// The open says what it met, and a second look at the name finds the same.
TEST(OpenConnection, AFailedOpenCarriesWhatItMet) {
  for (const ObstacleCase& c : kCases) {
    SCOPED_TRACE(c.label);
    test::TempDir dir;
    const fs::path emulators = fs::path(dir.path()) / "emulators";
    ASSERT_TRUE(MakeEmulatorDir(emulators.string()));
    const Scene scene = c.set(dir.path(), emulators);
    const ChannelKinds kinds = KindsWith(emulators);

    const OpenResult result = OpenConnection(kinds, scene.name);
    EXPECT_EQ(result.io, nullptr);
    EXPECT_EQ(result.obstacle.what, c.what);
    EXPECT_EQ(result.obstacle.where, scene.where);
    EXPECT_EQ(result.obstacle.dir_fault, c.dir_fault);
    EXPECT_EQ(result.obstacle.mode, c.what == What::DirIgnored ? 0777u : 0u);

    const ConnectionObstacle again = KindFor(kinds, scene.name)->Obstacle(scene.name);
    EXPECT_EQ(again.what, result.obstacle.what);
    EXPECT_EQ(again.where, result.obstacle.where);
  }
}

TEST(OpenConnection, APortAnotherProgramHoldsNamesThatProgram) {
  test::HeldPort port("portholder");
  ASSERT_TRUE(port.Held());
  const OpenResult result = TIOObject::OpenConnection(port.Path());
  EXPECT_EQ(result.io, nullptr);
  EXPECT_EQ(result.obstacle.what, What::Held);
  EXPECT_EQ(result.obstacle.where, port.Path());
  EXPECT_EQ(result.obstacle.holder, "portholder (pid " + std::to_string(port.Pid()) + ")");
}

TEST(OpenConnection, AnOpenedChannelComesWithoutAnObstacle) {
  test::HeldPort port("portholder");
  ASSERT_TRUE(port.Held());
  port.Release();
  const OpenResult result = TIOObject::OpenConnection(port.Path());
  ASSERT_NE(result.io, nullptr);
  EXPECT_TRUE(result.io->IsOpen());
  EXPECT_EQ(result.obstacle.what, What::Unknown);
}

TEST(OpenConnection, ABareDeviceNameTakenAsAPipeSuggestsTheDevice) {
  test::TempDir dir;
  const fs::path emulators = fs::path(dir.path()) / "emulators";
  ASSERT_TRUE(MakeEmulatorDir(emulators.string()));
  // /dev/null is a character device every system has; without "com" its bare name is a pipe's.
  const OpenResult result = OpenConnection(KindsWith(emulators), "null");
  EXPECT_EQ(result.obstacle.what, What::PipeMissing);
  EXPECT_EQ(result.obstacle.suggestion, "/dev/null");
}

}  // namespace
}  // namespace tilmo
