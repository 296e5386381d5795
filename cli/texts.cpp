// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/texts.h"

#include <algorithm>
#include <filesystem>

#include "protocol/flash_geometry.h"

namespace tilmo::cli {

// Builds the client's messages as strings from what the caller passes, and neither prints them nor
// keeps state between calls. Many of the functions only join text, so the caller must already have
// established the condition a message states. WhyNotAnImage and FlashReadCause instead work out a
// cause, one from the file system and one from a read's result; such a cause can then go through
// FlashNotReadText or CauseLineOf.
std::string CauseLineOf(const std::string& cause) {
  // Searching backwards from position 0 can match only at the start, so a cause passed through
  // twice still has one prefix.
  if (cause.rfind(kProgramPrefix, 0) == 0) return cause;
  return kProgramPrefix + cause;
}

std::string SharedPortText(const std::string& port, const std::string& other) {
  return "warning: " + port + " is open in " + other +
         " as well, which may take the calculator's replies; close it there if this fails";
}

std::string FlashNotReadText(const std::string& cause) {
  return "the flash could not be read: " + cause;
}

std::string WhyNotAnImage(const std::string& file) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  // Tested before the error code, because a missing file can set that too and would then get the
  // system's wording. status() follows links, so a link to nothing ends here as well.
  if (status.type() == std::filesystem::file_type::not_found) return "no such file";
  if (error) return error.message();
  if (std::filesystem::is_directory(status)) return "a directory, not an image file";
  // Whatever is left lands here untested, a regular file included, so call this only once the file
  // is known not to be one.
  return "not a regular file";
}

std::string ImageUnreadableText(const std::string& error) {
  return error + " Nothing was sent to the calculator.";
}

std::string NotRawImageText(const std::string& file, const std::string& format,
                            const std::string& advice) {
  return file + " is " + format + ", not a raw image of the flash: " + advice;
}

std::string ShortImageText(const std::string& file, std::size_t size) {
  const std::size_t pages = PagesFor(size);
  return file + " is " + std::to_string(size) + " bytes, less than the flash's " +
         std::to_string(kImageLimit) + ": it would write only its " + std::to_string(pages) +
         (pages == 1 ? " page" : " pages") +
         ", leave the rest of the flash as it is, and the calculator would not be restarted "
         "(only a full image restarts it); add --partial to write it so";
}

std::string NoCalculatorConnectionText(const std::string& match) {
  return match.empty() ? "no connection found that can be a calculator's (a USB serial adapter "
                         "or an emulator pipe)"
                       : "no USB serial adapter or emulator pipe matches " + match;
}

std::string PortNamedTwiceText(const std::string& port) {
  return "the port " + port + " is named twice";
}

std::string ListedConnectionsText(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " connection" : " connections") + " listed:";
}

std::string FlashQuestionText(std::size_t count) {
  return "Flash " + std::to_string(count) + (count == 1 ? " calculator" : " calculators") +
         "? [y/N] ";
}

std::string SharedTraceText(const std::string& first, const std::string& second) {
  // Only equality is tested; any other pair is taken to differ in case alone, which the caller
  // must have found.
  if (first == second) {
    return "two ports would share the trace file " + first + "; name them differently";
  }
  return "the trace files " + first + " and " + second +
         " differ only in letter case, which many file systems do not tell apart; name the "
         "ports differently";
}

std::string SendingText(const std::string& file, const std::vector<std::string>& ports) {
  std::string text = "sending " + file + " through";
  // The first port gets a blank and later ones a comma, so ports A and B give "through A, B".
  for (std::size_t i = 0; i < ports.size(); ++i) text += (i == 0 ? " " : ", ") + ports[i];
  return text;
}

std::string BackupSavedText(const std::string& summary) {
  return "backup: " + summary;
}

std::string NoBackupText(const std::string& summary) {
  return "no backup, nothing written: " + summary;
}

std::string TraceIncompleteText(const std::string& path, const std::error_code& error) {
  return "the trace " + path + " is incomplete: " + error.message();
}

std::string FlashReadCause(const FlashReadResult& result) {
  const std::string page = std::to_string(result.failed_page);
  // There is no default, so that a compiler can warn when a new fault has no case; the return
  // after the switch covers a value outside the enumeration.
  switch (result.fault) {
    case FlashReadFault::None:
      return {};
    case FlashReadFault::ChannelEnded:
      return DescribeChannelEnd(result.channel_end) + " during the read (page " + page + ")";
    case FlashReadFault::NotStarted:
      return "the calculator did not start the program that reads its flash: restart it into its "
             "boot monitor and try again";
    case FlashReadFault::Damaged:
      return "page " + page +
             " kept coming back damaged or not at all: the line garbles the calculator's "
             "replies; check the cable and try again";
  }
  return {};
}

std::string HoldsImageText(const std::string& file, int pages) {
  return "the calculator holds " + file + " (" + std::to_string(pages) + " pages)";
}

std::string PagesDifferText(const std::vector<int>& differing, int pages, const std::string& file) {
  // The first few numbers and how many there are: "3, 400" or "3, 4, 5, 6, 7, 8, 9, 10, ...".
  constexpr std::size_t kShown = 8;
  std::string list;
  for (std::size_t i = 0; i < std::min(differing.size(), kShown); ++i) {
    list += (i == 0 ? "" : ", ") + std::to_string(differing[i]);
  }
  // Exactly eight numbers are the whole list and get no dots. With pages 3 to 12 differing out of
  // 512, the text counts "10 of 512" but lists 3 to 10 and then the dots.
  if (differing.size() > kShown) list += ", ...";
  return std::to_string(differing.size()) + " of " + std::to_string(pages) + " pages differ from " +
         file + ": " + list;
}

std::string HoldsSomethingElseText(const std::string& file) {
  return "the calculator holds something other than " + file;
}

}  // namespace tilmo::cli
