// SPDX-License-Identifier: GPL-2.0-or-later
// The Windows side of reading the image: whole, unshared, and what stands in the way.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/file_read.h"
#include "platform/output_file.h"

namespace tilmo::platform {
namespace {

namespace fs = std::filesystem;

// Gives each test a directory of its own, named after the process ID and the test so that
// processes running at once do not share files. The tests put files there with Write and check
// what ReadWholeFile and OutputFile make of them.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tilmo-files-" + std::to_string(::GetCurrentProcessId()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    // The temporary stream ends with this statement, so the bytes are flushed and the file is
    // closed before a test opens it. Binary mode keeps a '\n' from growing into CR LF.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  fs::path dir_;
};

TEST_F(Files, AFileIsReadWholeByteForByte) {
  std::string bytes(70000, '\0');
  // As 13 is odd, the pattern runs through all 256 byte values before it repeats.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13);
  bytes[5] = '\n';
  bytes[6] = '\x1a';  // no text-mode end of file
  std::string content;
  EXPECT_FALSE(ReadWholeFile(Write("os.bin", bytes), content));
  EXPECT_TRUE(content == bytes);
}

TEST_F(Files, WhatStandsInTheWayIsTold) {
  const std::string path = Write("held.bin", "image");
  std::string content;
  {
    // Another program holds the file open.
    HANDLE held = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // The holder itself shares reading, so the refusal comes from ReadWholeFile asking for the
    // file unshared.
    EXPECT_EQ(ReadWholeFile(path, content), std::errc::operation_would_block);
    ::CloseHandle(held);
  }
  EXPECT_FALSE(ReadWholeFile(path, content));
  EXPECT_EQ(content, "image");
  EXPECT_EQ(ReadWholeFile(dir_.string(), content), std::errc::is_a_directory);
  EXPECT_EQ(ReadWholeFile((dir_ / "missing.bin").string(), content),
            std::errc::no_such_file_or_directory);
  EXPECT_EQ(ReadWholeFile("NUL", content), std::errc::invalid_argument);
}

TEST_F(Files, ATraceFileKnowsItselfUnderAnotherNameAndStartsEmpty) {
  const std::string path = Write("trace.txt", "old trace that is longer");
  OutputFile trace;
  ASSERT_FALSE(trace.Open(path));
  EXPECT_TRUE(trace.Is(path));
  EXPECT_TRUE(trace.Is((dir_ / "." / "TRACE.TXT").string()));
  EXPECT_FALSE(trace.Is(Write("os.bin", "image")));
  // The old text has 24 bytes and the new one 4, so without this step the old tail would show in
  // the last check.
  EXPECT_FALSE(trace.TruncateRegular());
  EXPECT_FALSE(trace.WriteAll("new\n", 100));
  // The trace must be let go first, because ReadWholeFile refuses a file that is still open
  // elsewhere.
  trace = OutputFile();
  std::string content;
  EXPECT_FALSE(ReadWholeFile(path, content));
  EXPECT_EQ(content, "new\n");
}

}  // namespace
}  // namespace tilmo::platform
