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

#include "device/agent.h"
#include "device/page_loader.h"

namespace tilmo {
namespace {

bool CrossCompilerInstalled() {
  return std::system(
             "command -v arm-none-eabi-gcc >/dev/null 2>&1 && "
             "command -v arm-none-eabi-objcopy >/dev/null 2>&1") == 0;
}

// The raw bytes scripts/build_agent.sh makes of device/agent.c; empty, with a test failure,
// when it cannot.
std::vector<std::uint8_t> BuiltAgent() {
  const std::filesystem::path source_dir = TILMO_SOURCE_DIR;
  const std::filesystem::path output =
      std::filesystem::temp_directory_path() / ("tilmo-agent-" + std::to_string(getpid()) + ".bin");
  const std::string command = "bash '" + (source_dir / "scripts/build_agent.sh").string() +
                              "' --binary '" + output.string() + "'";
  const int status = std::system(command.c_str());
  std::vector<std::uint8_t> built;
  {
    std::ifstream in(output, std::ios::binary);
    built.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::filesystem::remove(output);
  EXPECT_EQ(status, 0) << "scripts/build_agent.sh failed";
  return built;
}

TEST(AgentImage, EqualsTheBuiltSource) {
  if (!CrossCompilerInstalled()) {
    GTEST_SKIP() << "arm-none-eabi-gcc not found: install gcc-arm-none-eabi (scripts/setup.sh) "
                    "to check the agent's table";
  }
  const std::vector<std::uint8_t> table(AgentImage.begin(), AgentImage.end());
  EXPECT_EQ(BuiltAgent(), table)
      << "device/agent_image.cpp is stale: run scripts/build_agent.sh --write";
}

// The monitor enters it like the page loaders, and what the upload stores (whole XModem
// blocks), the two receive buffers and a stack all fit in the agent's RAM. The build script
// checks the exact layout; this keeps the table honest where the compiler is not installed.
TEST(AgentImage, BeginsWithTheEntryWordAndFitsItsBudget) {
  EXPECT_TRUE(std::equal(AgentImage.begin(), AgentImage.begin() + 4, PageLoaderImage.begin()));
  EXPECT_EQ(kAgentAddress, kPageLoaderAddress);
  constexpr std::size_t kUploaded = (kAgentSize + 127) / 128 * 128;
  EXPECT_LE(kUploaded, kAgentBudget);
  EXPECT_LE(kAgentSize + 2 * 256 + 256, kAgentBudget);
}

}  // namespace
}  // namespace tilmo
