// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "device/page_loader.h"
#include "tests/device/arm_words.h"

namespace tilmo {
namespace {

// The 304-byte image less its 4-byte entry word leaves 300 bytes, and at 4 bytes an instruction
// that is 75. A loader that grows or shrinks needs this and the 304 below changed together.
constexpr std::size_t kInstructionCount = 75;
// An ARM branch counts from two instructions ahead of itself, so an offset of -2 words lands back
// on the branch.
constexpr std::uint32_t kBranchToSelf = 0xEAFFFFFE;

using test::AssembledLoader;
using test::BranchTarget;
using test::IsBranch;
using test::IsPcRelativeLoad;
using test::WritesPcOtherThanBranch;

std::vector<std::uint32_t> Instructions() {
  return test::InstructionsAfterEntryWord(PageLoaderImage);
}

TEST(PageLoaderImage, IsTheEntryWordFollowedByInstructionsOnly) {
  // Fatal on a mismatch, because the lines below index into the image.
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
      // Bit 24 tells a branch with link from a plain one; this loader may use only the plain form.
      EXPECT_FALSE((word >> 24) & 1) << "branch with link";
      // Signed, so that a branch to before the first instruction shows as a negative index instead
      // of wrapping to a huge one.
      const std::int64_t target = BranchTarget(i, word);
      EXPECT_GE(target, 0);
      EXPECT_LT(target, static_cast<std::int64_t>(instructions.size()));
    }
  }
}

TEST(PageLoaderImage, EqualsTheAssembledSource) {
  const std::vector<std::uint8_t> table(PageLoaderImage.begin(), PageLoaderImage.end());
  EXPECT_EQ(AssembledLoader(""), table)
      << "device/page_loader_image.cpp is stale: run scripts/assemble_loader.sh --write";
}

}  // namespace
}  // namespace tilmo
