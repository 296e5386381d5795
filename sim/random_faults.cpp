#include "sim/random_faults.h"

namespace tilmo::sim {
namespace {

// A full image: the page loader takes 512 pages, uploaded in three XModem blocks.
constexpr int kLastPage = 511;
constexpr int kUploadBlocks = 3;

}  // namespace

std::uint64_t RandomFaults::NextWord() {
  // splitmix64: small, and the same everywhere, unlike the library's distributions.
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

int RandomFaults::Between(int low, int high) {
  const auto span = static_cast<std::uint64_t>(high - low) + 1;
  return low + static_cast<int>(NextWord() % span);
}

std::vector<Fault> RandomFaults::Next() {
  // One case in four runs clean; the rest spread over the forms. Pages lean towards the last
  // one, where a lost byte or a hang-up is hardest to tell from the reset.
  const auto page = [this] { return Between(0, 3) == 0 ? kLastPage : Between(0, kLastPage); };
  switch (Between(0, 19)) {
    case 0:
      return {Fault{FaultKind::SilentMonitor}};
    case 1:
      return {Fault{FaultKind::Noise, 0, 0, Between(1, 6000)}};
    case 2:
      return {Fault{FaultKind::ShortRead, 0, 0, Between(0, 3)}};
    case 3:
      return {Fault{FaultKind::NoC}};
    case 4:
      return {Fault{FaultKind::NakBlock, Between(1, kUploadBlocks), 0, Between(1, 12)}};
    case 5:
      return {Fault{FaultKind::SilentBlock, Between(1, kUploadBlocks)}};
    case 6:
      return {Fault{Between(0, 1) == 0 ? FaultKind::NakEot : FaultKind::SilentEot}};
    case 7:
      return {Fault{FaultKind::SilentAfterGo}};
    case 8:
      return {Fault{FaultKind::BadChecksum, page(), 0, Between(1, 12)}};
    case 9:
      return {Fault{FaultKind::DropByte, page(), Between(0, 256)}};
    case 10:
      return {Fault{FaultKind::HangupAfterPage, Between(0, kLastPage - 1)}};
    case 11:
      return {Fault{FaultKind::HangupInPage, page(), Between(0, 256)}};
    case 12:
      return {Fault{FaultKind::HangupAt, Between(0, static_cast<int>(HangupStage::Go))}};
    default:
      return {};
  }
}

}  // namespace tilmo::sim
