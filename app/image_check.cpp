/*
 * Screens an image by its file size alone, without reading its content; an empty result lets the
 * download go on.
 */
#include "app/image_check.h"

#include <filesystem>
#include <system_error>

#include "app/load_file.h"
#include "protocol/pages.h"

namespace tilmo {

std::optional<DownloadOutcome> CheckImage(const std::string& file) {
  if (!FileExists(file)) return DownloadOutcome::NoFile;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  // A size that cannot be determined is no reason to refuse.
  if (error) return std::nullopt;
  if (size == 0) return DownloadOutcome::EmptyFile;
  if (size > kLoaderCapacity) return DownloadOutcome::FileTooLarge;
  return std::nullopt;
}

}  // namespace tilmo
