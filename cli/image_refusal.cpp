// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/image_refusal.h"

#include "cli/texts.h"
#include "frontend/image_check.h"
#include "frontend/image_format.h"
#include "frontend/load_file.h"
#include "frontend/outcome_messages.h"
#include "protocol/flash_geometry.h"

namespace tilmo::cli {

// Stops at the first refusal: CheckImage's outcome, then a failed read, then a foreign format,
// then, for a download, a short image. Each refusal is a Report in checked.refusal, and only one
// from CheckImage can also set checked.message. Test refusal before using read: after a format or
// length refusal, read still holds the bytes.
CheckedImage CheckClientImage(const std::string& file, ImageUse use, bool partial_allowed) {
  CheckedImage checked;
  if (const std::optional<CommandOutcome> refusal = CheckImage(file)) {
    Report report = Failed(EndingFor(*refusal), {}, {});
    checked.message = MessageFor(*refusal, TransferFault::None);
    // An outcome without a message leaves the summary as the empty text given to Failed.
    if (checked.message) report.summary = checked.message->caption + ": " + checked.message->text;
    if (*refusal == CommandOutcome::NoFile) report.cause = file + ": " + WhyNotAnImage(file);
    checked.refusal = report;
    return checked;
  }
  // Read whole before the calculator is touched: a file found unreadable after the upload
  // would leave the calculator running the loader.
  checked.read = LoadFileAsString(file);
  if (!checked.read.error.empty()) {
    const std::string cause = ImageUnreadableText(checked.read.error);
    checked.refusal = Failed(Ending::FileOpenError, cause, cause);
    return checked;
  }
  const TAB& bytes = checked.read.bytes;
  if (const std::optional<ForeignFormat> format = ForeignFormatOf(bytes, file)) {
    const std::string cause = NotRawImageText(file, format->name, format->advice);
    checked.refusal = Failed(Ending::Usage, cause, cause);
    return checked;
  }
  // Exactly kImageLimit bytes pass. A Compare, or a Download with partial_allowed, takes a shorter
  // image.
  if (use == ImageUse::Download && !partial_allowed && bytes.size() < kImageLimit) {
    const std::string cause = ShortImageText(file, bytes.size());
    checked.refusal = Failed(Ending::Usage, cause, cause);
  }
  return checked;
}

}  // namespace tilmo::cli
