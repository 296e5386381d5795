// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

namespace tilmo::platform {

// Opens the null device on each of the standard input, output and error that is closed, so
// that no file the client opens later (a trace, a port) takes its place and gets the messages
// written into it. Runs first thing in main.
void OpenMissingStandardStreams();

// A reader that went away (`tilmo-cli download ... | head -2`) must not end the download half
// way: writes to it fail instead, and the streams drop what they cannot write.
void IgnoreBrokenPipes();

// Whether standard error is a terminal, where a redrawn progress bar makes sense.
bool StandardErrorIsTerminal();

// Whether standard input is a terminal, where a user can answer a question.
bool StandardInputIsTerminal();

}  // namespace tilmo::platform
