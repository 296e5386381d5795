// SPDX-License-Identifier: GPL-2.0-or-later
// Image files whose names hold characters of the user's ANSI code page outside ASCII: the
// checks before the read find the file the read opens, and messages name it as it is.
// ansi_names.sh runs this under code pages 1251 and 1252 (TILMO_EXPECT_ACP says which).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "frontend/image_check.h"
#include "frontend/load_file.h"
#include "platform/file_read.h"

namespace tilmo {
namespace {

// "Пётр" in code page 1251, "Œuvre" in 1252: each byte outside ASCII, and no valid UTF-8.
std::string NameOutsideAscii() {
  switch (::GetACP()) {
    case 1251:
      return "\xCF\xB8\xF2\xF0";
    case 1252:
      return "\x8Cuvre";
    default:
      return {};
  }
}

class AnsiName : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* expected = std::getenv("TILMO_EXPECT_ACP")) {
      ASSERT_EQ(std::to_string(::GetACP()), expected) << "the code page the test was run for";
    }
    name_ = NameOutsideAscii();
    if (name_.empty()) GTEST_SKIP() << "no such name known for code page " << ::GetACP();
    char temp[MAX_PATH + 1] = {};
    ASSERT_NE(::GetTempPathA(sizeof temp, temp), 0u);
    dir_ = std::string(temp) + "tilmo-ansi-" + std::to_string(::GetCurrentProcessId());
    ASSERT_TRUE(::CreateDirectoryA(dir_.c_str(), nullptr));
  }
  void TearDown() override {
    for (const std::string& file : made_) ::DeleteFileA(file.c_str());
    ::RemoveDirectoryA((dir_ + "\\" + name_).c_str());
    ::RemoveDirectoryA(dir_.c_str());
  }
  // Made by the ANSI calls, as the user's own programs name it.
  std::string Make(const std::string& file_name, const std::string& content) {
    const std::string path = dir_ + "\\" + file_name;
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    if (!content.empty()) {
      ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    }
    ::CloseHandle(file);
    made_.push_back(path);
    return path;
  }

  std::string name_;
  std::string dir_;
  std::vector<std::string> made_;
};

TEST_F(AnsiName, AnImageIsFoundSizedAndReadWhole) {
  const std::string content("\x00\xff image bytes", 14);
  const std::string image = Make(name_ + ".bin", content);
  EXPECT_TRUE(FileExists(image));
  EXPECT_EQ(platform::FileSize(image), content.size());
  EXPECT_EQ(CheckImage(image), std::nullopt);
  EXPECT_EQ(LoadFileAsString(image).bytes, TAB(content.begin(), content.end()));
  // Named from its own folder, too.
  ASSERT_TRUE(::SetCurrentDirectoryA(dir_.c_str()));
  EXPECT_EQ(CheckImage(name_ + ".bin"), std::nullopt);
  EXPECT_EQ(platform::FullPath(name_ + ".bin"), image);
  ::SetCurrentDirectoryA("C:\\");
}

TEST_F(AnsiName, EmptyFilesAndFoldersAreToldApart) {
  EXPECT_EQ(CheckImage(Make(name_ + "-empty.bin", "")), CommandOutcome::EmptyFile);
  const std::string folder = dir_ + "\\" + name_;
  ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));
  EXPECT_FALSE(FileExists(folder));
  EXPECT_EQ(CheckImage(folder), CommandOutcome::NoFile);
  EXPECT_EQ(CheckImage(dir_ + "\\" + name_ + "-missing.bin"), CommandOutcome::NoFile);
}

TEST_F(AnsiName, AFileInUseIsFoundAndTheMessageNamesItAsItIs) {
  const std::string image = Make(name_ + ".bin", "bytes");
  HANDLE holder = ::CreateFileA(image.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CheckImage(image), std::nullopt) << "the hold is the read's to tell";
  const ImageRead read = LoadFileAsString(image);
  EXPECT_TRUE(read.bytes.empty()) << "read a file another program holds";
  EXPECT_NE(read.error.find("\"" + image + "\""), std::string::npos) << read.error;
  ::CloseHandle(holder);
}

}  // namespace
}  // namespace tilmo
