// SPDX-License-Identifier: GPL-2.0-or-later
#include "fuzz/agent_exchange_case.h"

#include <algorithm>
#include <array>
#include <utility>

#include "protocol/progress.h"
#include "tests/support/virtual_monitor_clock.h"

namespace tilmo::fuzz {

namespace {

// Decodes a fuzz input into one exchange with the fake agent, runs the host's code for it and
// returns the reports with the device's end state. Flash prepares what the agent holds at the
// start, and EncodeAgentExchangeInput goes the other way, from a described exchange to bytes. In a
// run the device gets its flash, bit and lost write before it is started on the line, and the host
// operation comes after that. The returned case owns the device, so its flash can still be
// compared with the state before.
constexpr std::size_t kHeaderBytes = 4;
constexpr std::size_t kRecordBytes = 4;
constexpr std::uint8_t kToHost = 0x10;
constexpr int kPageBytes = 256;
constexpr int kPages = test::FakeAgent::kPages;
constexpr int kChangeEvery = 16;

std::vector<std::uint8_t> Flash(FlashBefore before, int first_changed, ImageFiles& images,
                                std::span<const std::uint8_t> image) {
  std::vector<std::uint8_t> flash(static_cast<std::size_t>(kPages) * kPageBytes, 0xFF);
  if (before == FlashBefore::Erased) return flash;
  if (before == FlashBefore::OlderSystem) {
    // Unlike any image the input can pick: the noise image, inverted.
    flash = images.Get(ImageSelector(kSizeFullImage, 2)).bytes;
    for (std::uint8_t& byte : flash) byte ^= 0xFF;
    return flash;
  }
  // A longer image is cut at the flash's end, so the copy stays inside the vector.
  const std::size_t length = std::min(image.size(), flash.size());
  std::copy_n(image.begin(), length, flash.begin());
  // Rounds up to whole pages: 600 bytes give 768, so bytes 600 to 767 become zero and page 3
  // onwards stays 0xFF.
  const std::size_t padded =
      std::min((length + kPageBytes - 1) / kPageBytes * kPageBytes, flash.size());
  std::fill(flash.begin() + static_cast<std::ptrdiff_t>(length),
            flash.begin() + static_cast<std::ptrdiff_t>(padded), 0x00);
  if (before == FlashBefore::NearImage) {
    // With first_changed 3 these are pages 3, 19, 35 and so on. An image of three pages or fewer
    // then gets no change and the flash equals the Image case.
    for (std::size_t page = static_cast<std::size_t>(first_changed); page * kPageBytes < padded;
         page += kChangeEvery) {
      // One byte a page is enough to make it differ; its place moves with the page number, so page
      // 19 changes at offset 19.
      flash[page * kPageBytes + page % kPageBytes] ^= 0x5A;
    }
  }
  return flash;
}

}  // namespace

AgentExchangeInput ReadAgentExchangeInput(std::span<const std::uint8_t> input) {
  std::array<std::uint8_t, kHeaderBytes> header{};
  // Missing bytes stay zero: an empty input is a Write of image 0 over an erased flash, with no
  // lost write.
  std::copy_n(input.begin(), std::min(input.size(), header.size()), header.begin());
  AgentExchangeInput read;
  // Two bits cover exactly the four enumerators, so the cast is valid for any byte. 0x36 gives
  // Read, OlderSystem and first_changed 3.
  read.operation = static_cast<AgentOperation>(header[0] & 0x03);
  read.before = static_cast<FlashBefore>(header[0] >> 2 & 0x03);
  read.first_changed = header[0] >> 4;
  read.image = header[1];
  read.first = header[2] * 2 + (header[3] >> 7);
  // Keeps the range inside the flash and never empty: from page 511, six pages asked for become
  // one.
  read.count = std::min((header[3] & 0x7F) + 1, kPages - read.first);
  const bool writes =
      read.operation == AgentOperation::Write || read.operation == AgentOperation::WriteAll;
  // Byte 2 has a second meaning here: 0 becomes -1, for none, and 1 becomes write 0, the first.
  if (writes) read.lost_program = header[2] - 1;
  std::vector<std::uint8_t> to_agent;
  std::vector<std::uint8_t> to_host;
  // A tail shorter than a whole record is ignored. Each list keeps the order its records had in
  // the input.
  for (std::size_t at = kHeaderBytes; at + kRecordBytes <= input.size(); at += kRecordBytes) {
    std::vector<std::uint8_t>& records = (input[at] & kToHost) != 0 ? to_host : to_agent;
    records.insert(records.end(), input.begin() + static_cast<std::ptrdiff_t>(at),
                   input.begin() + static_cast<std::ptrdiff_t>(at + kRecordBytes));
  }
  read.to_agent = ReadLineFaults(to_agent);
  read.to_host = ReadLineFaults(to_host);
  return read;
}

std::vector<std::uint8_t> EncodeAgentExchangeInput(const AgentExchangeInput& input) {
  std::vector<std::uint8_t> bytes = {
      static_cast<std::uint8_t>(static_cast<int>(input.operation) |
                                static_cast<int>(input.before) << 2 | input.first_changed << 4),
      input.image,
      static_cast<std::uint8_t>(input.first / 2),
      static_cast<std::uint8_t>((input.first % 2) << 7 | (input.count - 1)),
  };
  // For a write these bytes hold the lost write, so first and count are not carried over.
  if (input.operation == AgentOperation::Write || input.operation == AgentOperation::WriteAll) {
    bytes[2] = static_cast<std::uint8_t>(input.lost_program + 1);
    bytes[3] = 0;
  }
  const std::vector<std::uint8_t> to_agent = EncodeLineFaults(input.to_agent);
  bytes.insert(bytes.end(), to_agent.begin(), to_agent.end());
  std::vector<std::uint8_t> to_host = EncodeLineFaults(input.to_host);
  // Marks the first byte of each record, which sends it to the to_host list when read back; this
  // needs records of exactly kRecordBytes.
  for (std::size_t at = 0; at < to_host.size(); at += kRecordBytes) to_host[at] |= kToHost;
  bytes.insert(bytes.end(), to_host.begin(), to_host.end());
  return bytes;
}

AgentExchangeCase RunAgentExchangeCase(ImageFiles& images, std::span<const std::uint8_t> input,
                                       LineBudget budget) {
  AgentExchangeCase run;
  run.input = ReadAgentExchangeInput(input);
  // The case only points at the image, so `images` must outlive it, and the entry must stay in
  // place when Flash asks for another one.
  run.image = &images.Get(run.input.image);
  run.flash_before = Flash(run.input.before, run.input.first_changed, images, run.image->bytes);
  run.boot_bit_before = run.input.before != FlashBefore::Erased;
  run.device = std::make_unique<AgentFarEnd>(run.input.to_agent, run.input.to_host);
  AgentFarEnd& device = *run.device;
  device.Agent().flash = run.flash_before;
  device.Agent().boot_bit = run.boot_bit_before;
  device.Agent().lost_program = run.input.lost_program;

  test::VirtualClock clock;
  // The callback refers to the device itself, which lives on the heap and does not move when the
  // case is returned.
  auto far = std::make_unique<test::ScriptedChannel>(
      clock,
      [&device](test::ScriptedChannel& line, std::span<const std::uint8_t> bytes) {
        device.Take(line, bytes);
      },
      test::Delivery::UntilRead);
  device.Start(*far);
  Transcript transcript;
  TranscriptChannel channel(std::move(far), transcript, budget);
  NoProgress progress;
  const MonitorClock monitor_clock = test::OnVirtualClock(clock);
  const std::span<const std::uint8_t> image = run.image->bytes;
  // Only the report of the chosen operation is filled; the other two keep their defaults.
  switch (run.input.operation) {
    case AgentOperation::Write:
    case AgentOperation::WriteAll:
      run.write = RunAgentWrite(channel, image, progress,
                                {run.input.operation == AgentOperation::WriteAll}, monitor_clock);
      break;
    case AgentOperation::Read:
      run.read = RunAgentRead(channel, run.input.first, run.input.count, progress, monitor_clock);
      break;
    case AgentOperation::Compare:
      run.compare = RunAgentCompare(channel, image, progress, monitor_clock);
      break;
  }
  channel.Close();
  return run;
}

}  // namespace tilmo::fuzz
