// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "device/page_loader.h"
#include "device/verifying_loader.h"
#include "tests/device/arm_words.h"

namespace tilmo {
namespace {

using test::BranchTarget;
using test::IsBranch;
using test::IsPcRelativeLoad;
using test::WritesPcOtherThanBranch;

constexpr std::uint32_t kReturnThroughLr = 0xE12FFF1E;  // bx lr

// The same entry word and the same rules as the first loader: instructions only, no literal
// pool, relative branches that stay inside. Its subroutines are leaves: bl in, bx lr out.
TEST(VerifyingLoaderImage, IsTheEntryWordFollowedByPositionIndependentInstructionsOnly) {
  EXPECT_TRUE(std::equal(VerifyingLoaderImage.begin(), VerifyingLoaderImage.begin() + 4,
                         PageLoaderImage.begin()));
  const auto instructions = test::InstructionsAfterEntryWord(VerifyingLoaderImage);
  ASSERT_EQ(instructions.size() * 4 + 4, kVerifyingLoaderSize);
  for (std::size_t i = 0; i < instructions.size(); ++i) {
    const std::uint32_t word = instructions[i];
    SCOPED_TRACE(testing::Message() << "instruction " << i << " = 0x" << std::hex << word);
    EXPECT_NE(word >> 28, 0xFu) << "unconditional space: data, not an ARMv4T instruction";
    EXPECT_FALSE(IsPcRelativeLoad(word)) << "literal-pool load";
    if (word != kReturnThroughLr) {
      EXPECT_FALSE(WritesPcOtherThanBranch(word)) << "jump that is neither a branch nor bx lr";
    }
    if (IsBranch(word)) {
      const std::int64_t target = BranchTarget(i, word);
      EXPECT_GE(target, 0);
      EXPECT_LT(target, static_cast<std::int64_t>(instructions.size()));
    }
  }
}

TEST(VerifyingLoaderImage, EqualsTheAssembledSource) {
  const std::vector<std::uint8_t> table(VerifyingLoaderImage.begin(), VerifyingLoaderImage.end());
  EXPECT_EQ(test::AssembledLoader("--verifying"), table)
      << "device/verifying_loader_image.cpp is stale: run scripts/assemble_loader.sh "
         "--verifying --write";
}

}  // namespace
}  // namespace tilmo
