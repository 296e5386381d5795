// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tilmo::fuzz {

// One of the image files a fuzzed download sends, picked by a byte of the input: bits 0-3 the
// size (empty, one byte, page edges, a full 512-page image, one byte and one page over), bits
// 4-5 the content (zeros; counting bytes, so that every page holds every value; noise).
struct ImageFile {
  std::string path;
  std::vector<std::uint8_t> bytes;
};

// The image files, written once each into a private directory that goes with this object.
class ImageFiles {
 public:
  ImageFiles();
  ~ImageFiles();
  ImageFiles(const ImageFiles&) = delete;
  ImageFiles& operator=(const ImageFiles&) = delete;

  const ImageFile& Get(std::uint8_t selector);

 private:
  std::filesystem::path dir_;
  std::map<int, ImageFile> files_;
};

// The image files of this process, for the fuzzers' entry points, which are free functions:
// written once each, then only read by the runs.
ImageFiles& ProcessImages();

// The selector of the image with this size index (0-15) and content (0-3).
constexpr std::uint8_t ImageSelector(int size_index, int content) {
  return static_cast<std::uint8_t>((size_index & 0x0F) | (content & 0x03) << 4);
}

// Size indexes of a few images the seeds use.
inline constexpr int kSizeOneByte = 1;
inline constexpr int kSizeThreePages = 5;  // 600 bytes
inline constexpr int kSizeFullImage = 12;  // 512 pages exactly

}  // namespace tilmo::fuzz
