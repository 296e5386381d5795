// SPDX-License-Identifier: GPL-2.0-or-later
// The image's checks before any connection, every front end's: what is refused, with which
// outcome and message, and what passes on to the read.
#include "frontend/image_check.h"

#include "frontend/outcome_messages.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

namespace tilmo {
namespace {

namespace fs = std::filesystem;

// A file of `size` bytes; its name.
std::string Write(const fs::path& path, std::size_t size) {
  // A size of 0 still creates the file. The stream closes at the end of the statement, so the full
  // size is on disk before the name is returned.
  std::ofstream(path, std::ios::binary) << std::string(size, '\x5A');
  return path.string();
}

// Gives each test a scratch folder named by process id, and removes it with all that the test put
// there, whether the test passed or failed.
class ImageCheckTest : public testing::Test {
 protected:
  ImageCheckTest()
      : dir_(fs::temp_directory_path() / ("tilmo-image-check-" + std::to_string(::getpid()))) {
    fs::create_directories(dir_);
  }
  // remove_all deletes symbolic links without following them, so the links to /dev/zero and back
  // to this folder do no harm here.
  ~ImageCheckTest() override { fs::remove_all(dir_); }

  fs::path dir_;
};

TEST_F(ImageCheckTest, EachKindOfFile) {
  struct Case {
    const char* name;
    std::function<std::string(const fs::path& dir)> make;  // the name to check
    // The outcome expected from the check; empty means that the image passes.
    std::optional<CommandOutcome> refusal;
  };
  // All rows share one folder that is not cleared between them, so each needs file names of its
  // own: create_symlink throws if the name is taken. Hence empty.bin in one row and empty2.bin in
  // another.
  const Case cases[] = {
      {"no such file", [](const fs::path& dir) { return (dir / "missing.bin").string(); },
       CommandOutcome::NoFile},
      {"no such folder", [](const fs::path&) { return std::string("/nonexistent/os.bin"); },
       CommandOutcome::NoFile},
      {"a directory", [](const fs::path& dir) { return dir.string(); }, CommandOutcome::NoFile},
      {"a link to a directory",
       [](const fs::path& dir) {
         fs::create_directory_symlink(dir, dir / "dir-link.bin");
         return (dir / "dir-link.bin").string();
       },
       CommandOutcome::NoFile},
      // A FIFO would make the read wait for a writer; a device such as /dev/zero never ends.
      {"a FIFO",
       [](const fs::path& dir) {
         const std::string fifo = (dir / "fifo.bin").string();
         // EXPECT and not ASSERT, because a fatal assertion returns no value and would not compile
         // in a function that returns a string.
         EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
         return fifo;
       },
       CommandOutcome::NoFile},
      {"a device", [](const fs::path&) { return std::string("/dev/zero"); },
       CommandOutcome::NoFile},
      {"a link to a device",
       [](const fs::path& dir) {
         fs::create_symlink("/dev/zero", dir / "zero-link.bin");
         return (dir / "zero-link.bin").string();
       },
       CommandOutcome::NoFile},
      {"a dangling link",
       [](const fs::path& dir) {
         // The target is never created, so the link exists but leads nowhere.
         fs::create_symlink(dir / "gone.bin", dir / "dangling.bin");
         return (dir / "dangling.bin").string();
       },
       CommandOutcome::NoFile},
      {"an empty file", [](const fs::path& dir) { return Write(dir / "empty.bin", 0); },
       CommandOutcome::EmptyFile},
      {"one byte", [](const fs::path& dir) { return Write(dir / "one.bin", 1); }, std::nullopt},
      {"512 pages", [](const fs::path& dir) { return Write(dir / "full.bin", 131072); },
       std::nullopt},
      // Past the loader's 512 pages the calculator would boot a truncated system.
      {"one byte over 512 pages",
       [](const fs::path& dir) { return Write(dir / "large.bin", 131073); },
       CommandOutcome::FileTooLarge},
      {"an empty file through a link",
       [](const fs::path& dir) {
         // Write runs first, as an argument, so the target exists before the link to it is made.
         // The check must report the target's size of 0, not the link's own.
         fs::create_symlink(Write(dir / "empty2.bin", 0), dir / "empty-link.bin");
         return (dir / "empty-link.bin").string();
       },
       CommandOutcome::EmptyFile},
      {"a link to an image",
       [](const fs::path& dir) {
         // 600 bytes are two pages and 88 bytes: an image need not fill its last page.
         fs::create_symlink(Write(dir / "target.bin", 600), dir / "link.bin");
         return (dir / "link.bin").string();
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each file is made just before its check, not when the table is built.
    const std::string file = c.make(dir_);
    // An empty optional equals only another empty one, so a row that should pass fails on any
    // refusal, and a refused row must match its exact outcome.
    EXPECT_EQ(CheckImage(file), c.refusal);
  }
}

// What each refusal shows, in every front end.
TEST(ImageRefusal, Messages) {
  const struct {
    CommandOutcome refusal;
    OutcomeMessage message;
  } cases[] = {
      {CommandOutcome::NoFile, {"Can not find the file", "error"}},
      {CommandOutcome::EmptyFile, {"The file is empty: there is nothing to write", "error"}},
      {CommandOutcome::FileTooLarge,
       {"The file is too large: the calculator takes at most 131072 bytes (512 pages)", "error"}},
  };
  for (const auto& c : cases) {
    // The fault is None because these refusals come before any transfer. The outcome's number is
    // printed to tell which row failed.
    EXPECT_EQ(MessageFor(c.refusal, TransferFault::None), c.message) << static_cast<int>(c.refusal);
  }
}

}  // namespace
}  // namespace tilmo
