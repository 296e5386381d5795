// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "device/page_loader.h"

namespace tilmo {
namespace {

constexpr std::size_t kEntryWordSize = 4;
constexpr std::size_t kInstructionCount = 75;
constexpr std::uint32_t kBranchToSelf = 0xEAFFFFFE;

std::uint32_t WordAt(std::size_t offset) {
  return static_cast<std::uint32_t>(PageLoaderImage[offset]) |
         static_cast<std::uint32_t>(PageLoaderImage[offset + 1]) << 8 |
         static_cast<std::uint32_t>(PageLoaderImage[offset + 2]) << 16 |
         static_cast<std::uint32_t>(PageLoaderImage[offset + 3]) << 24;
}

std::vector<std::uint32_t> Instructions() {
  std::vector<std::uint32_t> words;
  for (std::size_t offset = kEntryWordSize; offset < kPageLoaderSize; offset += 4) {
    words.push_back(WordAt(offset));
  }
  return words;
}

std::uint32_t BaseRegister(std::uint32_t word) {
  return (word >> 16) & 0xF;
}
std::uint32_t DestRegister(std::uint32_t word) {
  return (word >> 12) & 0xF;
}

// LDR/LDRB, or the halfword and signed-byte loads, addressed from the program counter: a read
// of a literal pool.
bool IsPcRelativeLoad(std::uint32_t word) {
  const bool load = (word >> 20) & 1;
  const bool single_transfer = ((word >> 26) & 3) == 1;
  const bool halfword_transfer = ((word >> 25) & 7) == 0 && (word & 0x90) == 0x90 && (word & 0x60);
  return load && (single_transfer || halfword_transfer) && BaseRegister(word) == 15;
}

// Anything but a plain relative branch that could put a new value into the program counter.
bool WritesPcOtherThanBranch(std::uint32_t word) {
  const bool branch_exchange = (word & 0x0FFFFFF0) == 0x012FFF10;
  const bool single_load = ((word >> 26) & 3) == 1 && ((word >> 20) & 1);
  const bool block_load = ((word >> 25) & 7) == 4 && ((word >> 20) & 1) && (word & 0x8000);
  const bool data_processing = ((word >> 26) & 3) == 0 && !((word & 0x90) == 0x90) &&
                               ((word >> 21) & 0xC) != 0x8;  // TST/TEQ/CMP/CMN write nothing
  return branch_exchange || (single_load && DestRegister(word) == 15) || block_load ||
         (data_processing && DestRegister(word) == 15);
}

bool IsBranch(std::uint32_t word) {
  return ((word >> 25) & 7) == 5;
}

std::int64_t BranchTarget(std::size_t index, std::uint32_t word) {
  auto offset = static_cast<std::int32_t>(word << 8) >> 8;  // sign-extended word offset
  // The program counter reads two instructions ahead.
  return static_cast<std::int64_t>(index) + 2 + offset;
}

TEST(PageLoaderImage, IsTheEntryWordFollowedByInstructionsOnly) {
  ASSERT_EQ(PageLoaderImage.size(), 304u);
  EXPECT_EQ(PageLoaderImage[0], 0x70);
  EXPECT_EQ(PageLoaderImage[1], 0x47);
  EXPECT_EQ(PageLoaderImage[2], 0x78);
  EXPECT_EQ(PageLoaderImage[3], 0x47);

  const auto instructions = Instructions();
  ASSERT_EQ(instructions.size(), kInstructionCount);
  EXPECT_EQ(instructions.back(), kBranchToSelf) << "the loader must end spinning on itself";

  for (std::size_t i = 0; i < instructions.size(); ++i) {
    const std::uint32_t word = instructions[i];
    SCOPED_TRACE(testing::Message() << "instruction " << i << " = 0x" << std::hex << word);
    EXPECT_NE(word >> 28, 0xFu) << "unconditional space: data, not an ARMv4T instruction";
    EXPECT_FALSE(IsPcRelativeLoad(word)) << "literal-pool load";
    EXPECT_FALSE(WritesPcOtherThanBranch(word)) << "jump that is not a relative branch";
    if (IsBranch(word)) {
      EXPECT_FALSE((word >> 24) & 1) << "branch with link";
      const std::int64_t target = BranchTarget(i, word);
      EXPECT_GE(target, 0);
      EXPECT_LT(target, static_cast<std::int64_t>(instructions.size()));
    }
  }
}

TEST(PageLoaderImage, EqualsTheAssembledSource) {
  ASSERT_EQ(std::system("command -v arm-none-eabi-as >/dev/null 2>&1 && "
                        "command -v arm-none-eabi-objcopy >/dev/null 2>&1"),
            0)
      << "arm-none-eabi-as / arm-none-eabi-objcopy not found: install binutils-arm-none-eabi "
         "(scripts/setup.sh) to check the loader table against device/page_loader.s";

  const std::filesystem::path source_dir = TILMO_SOURCE_DIR;
  const std::filesystem::path output = std::filesystem::temp_directory_path() /
                                       ("tilmo-page-loader-" + std::to_string(getpid()) + ".bin");
  const std::string command = "bash '" + (source_dir / "scripts/assemble_loader.sh").string() +
                              "' --binary '" + output.string() + "'";
  const int status = std::system(command.c_str());
  std::vector<std::uint8_t> assembled;
  {
    std::ifstream in(output, std::ios::binary);
    assembled.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::filesystem::remove(output);
  ASSERT_EQ(status, 0) << "assembling device/page_loader.s failed";

  const std::vector<std::uint8_t> table(PageLoaderImage.begin(), PageLoaderImage.end());
  EXPECT_EQ(assembled, table)
      << "device/page_loader_image.cpp is stale: run scripts/assemble_loader.sh --write";
}

}  // namespace
}  // namespace tilmo
