// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/host_images.h"
#include "fuzz/line_transcript.h"
#include "protocol/download.h"
#include "tests/support/scripted_channel.h"

namespace tilmo::fuzz {

// Bit 6 of a host download input's first byte: the far end is an emulator, whose hang-up after
// the last page is the loader's normal end (bits 0-5 pick the image, see host_images.h).
inline constexpr std::uint8_t kHangUpEndsSession = 0x40;

// A generous bound on the host's system writes in one download, whatever the far end answers:
// every loader block and every page sent many times over, each with a probe byte.
inline constexpr std::size_t kMaxHostWrites = 20000;

// The line work a fuzzed download may take for an input of this size: every read either takes
// bytes the input queued or follows a write; a few wait in a row.
inline LineBudget InputBudget(std::size_t input_size) {
  return {kMaxHostWrites, input_size + 5 * kMaxHostWrites + 64};
}

struct HostDownload {
  DownloadResult result;
  Transcript transcript;
};

// One download fuzz input, run: the image it picked, the host's result and line, and the
// calculator behind the line where the input asked for one.
template <class FarEnd>
struct DownloadCase {
  const ImageFile* image = nullptr;
  HostDownload run;
  std::unique_ptr<FarEnd> device;
};

// Runs one whole download of the image file, with the page loader asked for, through the
// download procedure that the dialog's Download command and the client both run, against a
// scripted far end on a virtual clock: time-outs cost no time. The far end is given the host's
// bytes a turn at a time: all it wrote before its next read.
HostDownload RunHostDownload(const std::string& image_path,
                             test::ScriptedChannel::Responder far_end, LineBudget budget,
                             bool hang_up_ends_session,
                             PageLoaderKind loader = PageLoaderKind::Classic);

}  // namespace tilmo::fuzz
