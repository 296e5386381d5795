#pragma once

namespace tilmo::cli {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no file the client
// opens later (a trace, a port) takes one of them and gets the messages written into it. Runs
// first thing in main.
void OpenMissingStandardStreams();

// A reader that went away (`tilmo-cli download ... | head -2`) must not end the download half
// way: writes to it fail instead, and the streams drop what they cannot write.
void IgnoreBrokenPipes();

}  // namespace tilmo::cli
