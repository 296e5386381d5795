// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <system_error>
#include <vector>

#include "protocol/flash_read.h"

namespace tilmo::cli {

// The client's own texts, where more than one place says them or a command says them about the
// channel; the system's fixed messages come from the front end's outcome messages.

// What every line of the client's own starts with.
inline constexpr char kProgramPrefix[] = "tilmo-cli: ";

// A cause as its line: behind the program's name, once.
std::string CauseLineOf(const std::string& cause);

// A read or a verify stopped by a signal.
inline constexpr char kStoppedNothingChanged[] = "stopped; nothing on the calculator was changed";

// Another program that has `port` open too, without a lock: said before anything is sent.
std::string SharedPortText(const std::string& port, const std::string& other);

// The cause under a read fault's summary: "the flash could not be read: CAUSE".
std::string FlashNotReadText(const std::string& cause);

// The cause under "Can not find the file": what is at `file` instead of an image.
std::string WhyNotAnImage(const std::string& file);

// The image refused before anything is sent: unreadable (`error` the file's own error text),
// plainly not a raw image (`format` what it is, `advice` how to make one), or shorter than the
// flash without --partial.
std::string ImageUnreadableText(const std::string& error);
std::string NotRawImageText(const std::string& file, const std::string& format,
                            const std::string& advice);
std::string ShortImageText(const std::string& file, std::size_t size);

// `download --all` that finds nothing to flash, with or without --match.
std::string NoCalculatorConnectionText(const std::string& match);

// `download`'s refusals and questions before it starts.
std::string PortNamedTwiceText(const std::string& port);
inline constexpr char kAllNeedsYes[] =
    "--all flashes every listed connection; with no terminal to ask on, it needs --yes";
inline constexpr char kNothingSent[] = "nothing was sent";
std::string ListedConnectionsText(std::size_t count);  // "2 connections listed:"
std::string FlashQuestionText(std::size_t count);      // "Flash 2 calculators? [y/N] "
// Two ports whose trace files would be one: the same name, or names that differ in case only.
std::string SharedTraceText(const std::string& first, const std::string& second);

// "sending FILE through PORT, PORT"
std::string SendingText(const std::string& file, const std::vector<std::string>& ports);

// What a download's end says beside the system's message.
std::string BackupSavedText(const std::string& summary);
std::string NoBackupText(const std::string& summary);
inline constexpr char kPrepareReplyShort[] =
    "the calculator's reply to the preparation read came back short";
std::string TraceIncompleteText(const std::string& path, const std::error_code& error);

// Why a read of the flash ended early, in a sentence that says what to do.
std::string FlashReadCause(const FlashReadResult& result);

// `verify`'s results: the image is there, or which of its pages differ.
std::string HoldsImageText(const std::string& file, int pages);
std::string PagesDifferText(const std::vector<int>& differing, int pages, const std::string& file);
std::string HoldsSomethingElseText(const std::string& file);

}  // namespace tilmo::cli
