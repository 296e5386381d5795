// SPDX-License-Identifier: GPL-2.0-or-later
#include "fuzz/device_far_end.h"

#include <algorithm>

namespace tilmo::fuzz {

namespace {

// The boot monitor's command that starts the page loader at its load address.
constexpr std::string_view kStartLoader = "G00200B40#";

}  // namespace

DeviceFarEnd::DeviceFarEnd(std::span<const std::uint8_t> fault_records, bool hang_up_at_reset)
    : faults_(ReadLineFaults(fault_records)), hang_up_at_reset_(hang_up_at_reset) {
  // The model starts in its place.
  monitor_.loader_starts = false;
}

void DeviceFarEnd::Take(test::ScriptedChannel& far, std::span<const std::uint8_t> bytes) {
  far_ = &far;
  if (loader_) {
    for (const std::uint8_t byte : bytes) line_->Carry(byte);
    return;
  }
  // The boot monitor takes everything up to the go command.
  std::size_t used = 0;
  bool go = false;
  while (used < bytes.size() && !go) {
    recent_.push_back(bytes[used++]);
    if (recent_.size() > kStartLoader.size()) recent_.erase(recent_.begin());
    go = std::equal(recent_.begin(), recent_.end(), kStartLoader.begin(), kStartLoader.end());
  }
  monitor_.Responder()(far, bytes.first(used));
  if (!go) return;
  StartLoader();
  for (const std::uint8_t byte : bytes.subspan(used)) line_->Carry(byte);
}

void DeviceFarEnd::StartLoader() {
  loader_.emplace();
  far_->Answer(PageLoaderModel::Start());
  FaultyLine::Ends ends;
  ends.to_calculator = [this](std::uint8_t byte) {
    if (const std::optional<std::uint8_t> reply = loader_->Take(byte)) far_->Answer(*reply);
    if (loader_->HasReset() && hang_up_at_reset_) far_->hang_up_when_empty = true;
  };
  ends.to_host = [this](std::uint8_t byte) { far_->Answer(byte); };
  ends.on_fault = [this](const LineFault& fault) {
    struck_.push_back({fault, loader_->Frame(), loader_->PageUnderWay(), loader_->FrameOffset()});
  };
  line_.emplace(std::move(faults_), std::move(ends));
}

}  // namespace tilmo::fuzz
