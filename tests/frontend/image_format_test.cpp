// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontend/image_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tilmo {
namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// Plainly no raw image: named; anything with a byte outside text: left alone, as the flash's
// bytes are whatever the system holds.
TEST(ForeignFormat, NamesWhatIsPlainlyNoRawImage) {
  std::string vectors("\x00\x10\x20\x00\x41\x01\x10\x00", 8);
  std::string words_then_zero = std::string(3000, 'a') + '\0';
  const struct {
    std::string bytes;
    const char* name;  // none: a raw image
  } cases[] = {
      {std::string("\x7f"
                   "ELF\x01\x01\x01",
                   7) +
           std::string(100, '\0'),
       "an ELF executable"},
      {":10010000214601360121470136007EFE09D2190140\r\n:00000001FF\r\n", "an Intel HEX file"},
      {"\n  :00000001FF\n", "an Intel HEX file"},
      {"S00F000068656C6C6F202020202000003C\nS9030000FC\n", "a file of Motorola S-records"},
      {"hello\n", "a text file"},
      {"gr\xc3\xbc\xc3\x9f"
       "e\n",
       "a text file"},
      {vectors + std::string(4096, '\xff'), nullptr},
      {std::string(8192, '\xff'), nullptr},
      {std::string(8192, '\xa5'), nullptr},
      {":not hex\x01", nullptr},
      {words_then_zero, nullptr},
      // Only the first 4 KiB decide: a zero further in does not make text an image.
      {std::string(5000, 'a') + '\0', "a text file"},
  };
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> bytes = Bytes(c.bytes);
    const std::optional<ForeignFormat> format = ForeignFormatOf(bytes, "os.x");
    ASSERT_EQ(format.has_value(), c.name != nullptr) << c.bytes.substr(0, 20);
    if (format) {
      EXPECT_EQ(format->name, c.name);
    }
  }
  EXPECT_EQ(ForeignFormatOf(Bytes(":00000001FF\n"), "os.hex")->advice,
            "make a raw image with \"objcopy -I ihex -O binary os.hex os.bin\"");
}

}  // namespace
}  // namespace tilmo
