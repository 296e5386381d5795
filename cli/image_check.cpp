#include "cli/image_check.h"

#include <filesystem>
#include <system_error>

#include "app/load_file.h"
#include "app/messages.h"
#include "protocol/pages.h"

namespace tilmo::cli {

std::optional<ImageRefusal> CheckImage(const std::string& file) {
  if (!FileExists(file)) return ImageRefusal{DownloadOutcome::NoFile, kCanNotFindTheFile};
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  // A size that cannot be read is left to the read once connected, as the command does.
  if (error) return std::nullopt;
  if (size == 0) return ImageRefusal{DownloadOutcome::EmptyFile, kFileIsEmpty};
  if (size > kLoaderCapacity) return ImageRefusal{DownloadOutcome::FileTooLarge, kFileTooLarge};
  return std::nullopt;
}

}  // namespace tilmo::cli
