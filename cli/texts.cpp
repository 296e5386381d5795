// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/texts.h"

#include <filesystem>

namespace tilmo::cli {

std::string CauseLineOf(const std::string& cause) {
  if (cause.rfind(kProgramPrefix, 0) == 0) return cause;
  return kProgramPrefix + cause;
}

std::string NothingAnsweredText(const std::string& port) {
  return "nothing answered on " + port +
         ": check the cable, that the port is the calculator's, and that the calculator is "
         "waiting in its boot monitor";
}

std::string FlashNotReadText(const std::string& cause) {
  return "the flash could not be read: " + cause;
}

std::string WhyNotAnImage(const std::string& file) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  if (status.type() == std::filesystem::file_type::not_found) return "no such file";
  if (error) return error.message();
  if (std::filesystem::is_directory(status)) return "a directory, not an image file";
  return "not a regular file";
}

std::string NoCalculatorConnectionText(const std::string& match) {
  return match.empty() ? "no connection found that can be a calculator's (a USB serial adapter "
                         "or an emulator pipe)"
                       : "no USB serial adapter or emulator pipe matches " + match;
}

}  // namespace tilmo::cli
