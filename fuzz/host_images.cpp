// SPDX-License-Identifier: GPL-2.0-or-later
#include "fuzz/host_images.h"

#include <unistd.h>

#include <array>
#include <fstream>
#include <system_error>

namespace tilmo::fuzz {
namespace {

// Makes image files on demand. Get splits the selector into an index into this table and a
// content, generates the bytes, writes them to a directory named after the process and keeps path
// and bytes in a map. A later call for the same image finds it there and touches no disk.
constexpr std::array<std::size_t, 16> kSizes = {
    0,      1,      255,    256,    257,    600,    4096,   65535,
    130560, 130816, 130817, 131071, 131072, 131073, 131328, 262144,
};

std::vector<std::uint8_t> Content(std::size_t size, int content) {
  std::vector<std::uint8_t> bytes(size, 0);
  // Seeded by the size alone, so noise of one size is the same in each run; contents 2 and 3 both
  // give it.
  std::uint32_t state = 0x9E3779B9u ^ static_cast<std::uint32_t>(size);
  for (std::size_t i = 0; i < size; ++i) {
    if (content == 1) {
      bytes[i] = static_cast<std::uint8_t>(i);
    } else if (content >= 2) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      bytes[i] = static_cast<std::uint8_t>(state >> 24);
    }
  }
  return bytes;
}

}  // namespace

ImageFiles::ImageFiles()
    : dir_(std::filesystem::temp_directory_path() /
           ("tilmo-fuzz-images-" + std::to_string(::getpid()))) {
  std::filesystem::create_directories(dir_);
}

ImageFiles::~ImageFiles() {
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

const ImageFile& ImageFiles::Get(std::uint8_t selector) {
  const int size_index = selector & 0x0F;
  const int content = selector >> 4 & 0x03;
  // The upper two bits drop out here: 0xAC and 0x2C both mean size 12, content 2, and share key
  // 44.
  const int key = ImageSelector(size_index, content);
  auto found = files_.find(key);
  if (found != files_.end()) return found->second;
  ImageFile file;
  file.bytes = Content(kSizes[static_cast<std::size_t>(size_index)], content);
  file.path = (dir_ / ("image-" + std::to_string(key) + ".bin")).string();
  std::ofstream(file.path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.bytes.data()),
             static_cast<std::streamsize>(file.bytes.size()));
  // Map nodes stay put, so references handed out earlier survive later insertions.
  return files_.emplace(key, std::move(file)).first->second;
}

ImageFiles& ProcessImages() {
  static ImageFiles images;
  return images;
}

}  // namespace tilmo::fuzz
