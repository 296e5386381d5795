// SPDX-License-Identifier: GPL-2.0-or-later
// Reading the calculator back through the client: a copy of its flash, a verify of an image,
// and a backup before a download, against the virtual calculator served in this process.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "sim/fault.h"
#include "sim/pipe_server.h"
#include "sim/virtual_calculator.h"
#include "tests/cli/client_fixture.h"

namespace tilmo::cli {
namespace {

using namespace std::chrono_literals;
using test::ReadText;
using test::Result;
using test::RunCli;
using test::WriteText;

constexpr std::size_t kFlashBytes = 512 * 256;

std::string Pattern(std::size_t length, int seed) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) {
    bytes[i] = static_cast<char>(i * 11 + i / 256 * seed + seed);
  }
  return bytes;
}

class FlashCommands : public test::ClientDownload {
 protected:
  // Serves a calculator whose flash holds `flash`.
  void Serve(const std::string& flash, sim::Options options = {}) {
    server_.reset();
    calculator_ = std::make_unique<sim::VirtualCalculator>(std::move(options));
    calculator_->LoadFlash(
        std::span(reinterpret_cast<const std::uint8_t*>(flash.data()), flash.size()));
    server_ = std::make_unique<sim::PipeServer>(*calculator_, "CV01", false);
  }
  std::string Flash() {
    server_->WaitForSession(5s);
    const auto flash = calculator_->Flash();
    return {flash.begin(), flash.end()};
  }
  std::unique_ptr<sim::VirtualCalculator> calculator_;
  std::unique_ptr<sim::PipeServer> server_;
};

TEST_F(FlashCommands, ReadCopiesTheWholeFlashAndChangesNothing) {
  const std::string old_system = Pattern(kFlashBytes, 3);
  Serve(old_system);
  const std::string copy = dir_ + "/copy.bin";
  const Result result = RunCli({"read", "--quiet", "--port", "CV01", copy.c_str()});
  ASSERT_EQ(result.code, kExitSuccess) << result.err;
  EXPECT_EQ(ReadText(copy), old_system);
  EXPECT_EQ(result.out, "read 512 pages into " + copy + "\n");
  EXPECT_EQ(Flash(), old_system);
  const auto total = calculator_->Total();
  EXPECT_EQ(total.pages_programmed, 0) << "a read programs nothing";
  EXPECT_EQ(calculator_->NvmBits(), 0u) << "and leaves the boot bit alone";

  // An existing file is kept unless --force.
  Serve(Pattern(kFlashBytes, 5));
  const Result again = RunCli({"read", "--quiet", "--port", "CV01", copy.c_str()});
  EXPECT_EQ(again.code, kExitUsage);
  EXPECT_NE(again.err.find("exists; add --force"), std::string::npos) << again.err;
  EXPECT_EQ(ReadText(copy), old_system);
  const Result forced = RunCli({"read", "--quiet", "--force", "--port", "CV01", copy.c_str()});
  EXPECT_EQ(forced.code, kExitSuccess) << forced.err;
  EXPECT_EQ(ReadText(copy), Pattern(kFlashBytes, 5));
}

TEST_F(FlashCommands, VerifyNamesThePagesThatDiffer) {
  const std::string image = Pattern(450 * 256 - 100, 7);  // 450 pages, the last one short
  // As a download leaves it: the image, its last page padded with zeros, then whatever was there.
  std::string flash = Pattern(kFlashBytes, 1);
  flash.replace(0, 450 * 256, std::string(450 * 256, '\0'));
  flash.replace(0, image.size(), image);
  Serve(flash);
  WriteText(image_, image);
  const Result same = RunCli({"verify", "--quiet", "--port", "CV01", image_.c_str()});
  EXPECT_EQ(same.code, kExitSuccess) << same.err;
  EXPECT_EQ(same.out, "the calculator holds " + image_ + " (450 pages)\n");

  std::string other = image;
  other[3 * 256 + 10] ^= 0x01;
  other[400 * 256 + 255] ^= 0x80;
  WriteText(image_, other);
  Serve(flash);
  const Result differs = RunCli({"verify", "--quiet", "--port", "CV01", image_.c_str()});
  EXPECT_EQ(differs.code, kExitImageDiffers);
  EXPECT_NE(differs.err.find("2 of 450 pages differ from " + image_ + ": 3, 400"),
            std::string::npos)
      << differs.err;
}

// Back up, write a new system, and put the old one back from the backup.
TEST_F(FlashCommands, ABackupKeepsTheOldSystemAndPutsItBack) {
  const std::string old_system = Pattern(kFlashBytes, 9);
  const std::string new_system = Pattern(kFlashBytes, 4);
  Serve(old_system);
  WriteText(image_, new_system);
  const std::string backup = dir_ + "/old.bin";
  const Result download =
      RunCli({"download", "--quiet", "--port", "CV01", "--backup", backup.c_str(), image_.c_str()});
  ASSERT_EQ(download.code, kExitSuccess) << download.err;
  EXPECT_EQ(ReadText(backup), old_system);
  EXPECT_EQ(Flash(), new_system);

  const Result restore = RunCli({"download", "--quiet", "--port", "CV01", backup.c_str()});
  ASSERT_EQ(restore.code, kExitSuccess) << restore.err;
  EXPECT_EQ(Flash(), old_system);

  // The backup may never be the image it would protect.
  const Result same =
      RunCli({"download", "--quiet", "--port", "CV01", "--backup", image_.c_str(), image_.c_str()});
  EXPECT_EQ(same.code, kExitUsage);
  EXPECT_NE(same.err.find("is the image itself"), std::string::npos) << same.err;
}

// What the line does to the pages on their way back either recovers to a copy that is the flash,
// or fails with nothing written to the file and nothing to the calculator. The agent's "A1" is
// the first two bytes it sends, then each page's frame 261 bytes.
TEST_F(FlashCommands, EachReadFaultRecoversOrFailsCleanly) {
  const std::string old_system = Pattern(kFlashBytes, 6);
  const struct {
    std::vector<const char*> faults;
    int code;
  } cases[] = {
      {{"garble-reply:5000"}, kExitSuccess},
      {{"garble-reply:5000:ff", "garble-reply:5261:80"}, kExitSuccess},
      {{"hold-reply:30000:1500"}, kExitSuccess},
      {{"silent-after-go"}, kExitReadFailed},
      {{"hangup-at:go"}, kExitReadFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.faults.front());
    sim::Options options;
    for (const char* fault : c.faults) options.faults.push_back(*sim::ParseFault(fault));
    Serve(old_system, options);
    WriteText(image_, Pattern(kFlashBytes, 8));
    const std::string copy = dir_ + "/copy.bin";
    std::filesystem::remove(copy);
    const Result read = RunCli({"read", "--quiet", "--port", "CV01", copy.c_str()});
    EXPECT_EQ(read.code, c.code) << read.err;
    if (c.code == kExitSuccess) {
      EXPECT_EQ(ReadText(copy), old_system);
      continue;
    }
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_NE(read.err.find("the flash could not be read"), std::string::npos) << read.err;
    // As a backup: the download stops before anything is written.
    Serve(old_system, options);
    const Result download =
        RunCli({"download", "--quiet", "--port", "CV01", "--backup", copy.c_str(), image_.c_str()});
    EXPECT_EQ(download.code, c.code) << download.err;
    EXPECT_NE(download.err.find("no backup, nothing written"), std::string::npos) << download.err;
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_EQ(Flash(), old_system);
  }
  // Every directory entry left is the test's own: no temporary file beside the copy.
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "os.bin" || name == "copy.bin" || entry.is_socket() || entry.is_directory())
        << name;
  }
}

}  // namespace
}  // namespace tilmo::cli
