// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

namespace tilmo::cli {

// The client's own texts, where more than one place says them or a command says them about the
// channel; the system's fixed messages come from the front end's outcome messages.

// What every line of the client's own starts with.
inline constexpr char kProgramPrefix[] = "tilmo-cli: ";

// A cause as its line: behind the program's name, once.
std::string CauseLineOf(const std::string& cause);

// A read or a verify stopped by a signal.
inline constexpr char kStoppedNothingChanged[] = "stopped; nothing on the calculator was changed";

// The cause under "Unable to connect" while the line is still there.
std::string NothingAnsweredText(const std::string& port);

// The cause under a read fault's summary: "the flash could not be read: CAUSE".
std::string FlashNotReadText(const std::string& cause);

// The cause under "Can not find the file": what is at `file` instead of an image.
std::string WhyNotAnImage(const std::string& file);

// `download --all` that finds nothing to flash, with or without --match.
std::string NoCalculatorConnectionText(const std::string& match);

}  // namespace tilmo::cli
