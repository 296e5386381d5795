// SPDX-License-Identifier: GPL-2.0-or-later
// Checks on loader tables: the instruction classes a position-independent loader without a
// literal pool may not hold, and the table as the project's script assembles it from source.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace tilmo::test {

// The table's words after its entry word, as the core fetches them.
inline std::vector<std::uint32_t> InstructionsAfterEntryWord(std::span<const std::uint8_t> table) {
  std::vector<std::uint32_t> words;
  for (std::size_t offset = 4; offset + 4 <= table.size(); offset += 4) {
    words.push_back(static_cast<std::uint32_t>(table[offset]) |
                    static_cast<std::uint32_t>(table[offset + 1]) << 8 |
                    static_cast<std::uint32_t>(table[offset + 2]) << 16 |
                    static_cast<std::uint32_t>(table[offset + 3]) << 24);
  }
  return words;
}

inline std::uint32_t BaseRegister(std::uint32_t word) {
  return (word >> 16) & 0xF;
}
inline std::uint32_t DestRegister(std::uint32_t word) {
  return (word >> 12) & 0xF;
}

// LDR/LDRB, or the halfword and signed-byte loads, addressed from the program counter: a read
// of a literal pool.
inline bool IsPcRelativeLoad(std::uint32_t word) {
  const bool load = (word >> 20) & 1;
  const bool single_transfer = ((word >> 26) & 3) == 1;
  const bool halfword_transfer = ((word >> 25) & 7) == 0 && (word & 0x90) == 0x90 && (word & 0x60);
  return load && (single_transfer || halfword_transfer) && BaseRegister(word) == 15;
}

// Anything but a plain relative branch that could put a new value into the program counter.
inline bool WritesPcOtherThanBranch(std::uint32_t word) {
  const bool branch_exchange = (word & 0x0FFFFFF0) == 0x012FFF10;
  const bool single_load = ((word >> 26) & 3) == 1 && ((word >> 20) & 1);
  const bool block_load = ((word >> 25) & 7) == 4 && ((word >> 20) & 1) && (word & 0x8000);
  const bool data_processing = ((word >> 26) & 3) == 0 && !((word & 0x90) == 0x90) &&
                               ((word >> 21) & 0xC) != 0x8;  // TST/TEQ/CMP/CMN write nothing
  return branch_exchange || (single_load && DestRegister(word) == 15) || block_load ||
         (data_processing && DestRegister(word) == 15);
}

inline bool IsBranch(std::uint32_t word) {
  return ((word >> 25) & 7) == 5;
}

inline std::int64_t BranchTarget(std::size_t index, std::uint32_t word) {
  auto offset = static_cast<std::int32_t>(word << 8) >> 8;  // sign-extended word offset
  // The program counter reads two instructions ahead.
  return static_cast<std::int64_t>(index) + 2 + offset;
}

// The raw bytes scripts/assemble_loader.sh makes of a loader's source (`flag` "" for the page
// loader, "--verifying" for the verifying one); empty, with a test failure, when it cannot.
inline std::vector<std::uint8_t> AssembledLoader(const std::string& flag) {
  if (std::system("command -v arm-none-eabi-as >/dev/null 2>&1 && "
                  "command -v arm-none-eabi-objcopy >/dev/null 2>&1") != 0) {
    ADD_FAILURE() << "arm-none-eabi-as / arm-none-eabi-objcopy not found: install "
                     "binutils-arm-none-eabi (scripts/setup.sh) to check the loader tables";
    return {};
  }
  const std::filesystem::path source_dir = TILMO_SOURCE_DIR;
  const std::filesystem::path output = std::filesystem::temp_directory_path() /
                                       ("tilmo-loader-" + std::to_string(getpid()) + flag + ".bin");
  const std::string command = "bash '" + (source_dir / "scripts/assemble_loader.sh").string() +
                              "' " + flag + " --binary '" + output.string() + "'";
  const int status = std::system(command.c_str());
  std::vector<std::uint8_t> assembled;
  {
    std::ifstream in(output, std::ios::binary);
    assembled.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::filesystem::remove(output);
  EXPECT_EQ(status, 0) << "scripts/assemble_loader.sh " << flag << " failed";
  return assembled;
}

}  // namespace tilmo::test
