// SPDX-License-Identifier: GPL-2.0-or-later
#include "fuzz/flash_claim_check.h"

#include <algorithm>
#include <optional>

namespace tilmo::fuzz {

namespace {

constexpr std::size_t kPageBytes = PageLoaderModel::kPageBytes;
constexpr int kFullImagePages = PageLoaderModel::kPages;
constexpr int kLastPage = kFullImagePages - 1;

std::vector<std::uint8_t> ImagePage(std::span<const std::uint8_t> image, int page) {
  std::vector<std::uint8_t> bytes(kPageBytes, 0);
  const std::size_t start = static_cast<std::size_t>(page) * kPageBytes;
  const std::size_t length = std::min(kPageBytes, image.size() - start);
  std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(start), length, bytes.begin());
  return bytes;
}

std::string Describe(const StruckFault& struck) {
  static constexpr const char* kKinds[] = {"flip", "extra byte", "lost byte", "stray byte back"};
  return std::string(kKinds[static_cast<int>(struck.fault.kind)]) + " at host byte " +
         std::to_string(struck.fault.at) + " (page " + std::to_string(struck.page) + ", byte " +
         std::to_string(struck.offset) + " of frame " + std::to_string(struck.frame) + ")";
}

std::string Faults(std::span<const StruckFault> struck) {
  if (struck.empty()) return "no line faults";
  std::string text = "line faults:";
  for (const StruckFault& fault : struck.first(std::min<std::size_t>(struck.size(), 8))) {
    text += " " + Describe(fault) + ";";
  }
  if (struck.size() > 8) text += " and " + std::to_string(struck.size() - 8) + " more";
  return text;
}

// The known limits of this loader: faults that no host can see, because the loader answers the
// same as it would without them.
class KnownLimits {
 public:
  KnownLimits(const PageLoaderModel& loader, std::span<const StruckFault> struck, bool full)
      : loader_(loader), struck_(struck) {
    // An extra byte in a frame that the loader took as a page: its XOR still matched (the byte
    // equals the page's checksum, two equal extra bytes, an extra byte and a flip that cancel),
    // so the loader programmed the page shifted and answered "Y", and holds the frame's last
    // byte ahead of the next one. The host finds that at the next refusal and stops; where no
    // page is refused after it (pages that share their checksum, or the last page), its
    // answers are those of a clean line. Every page from that one on is excused.
    for (int page = 0; page < loader.Programmed() && !slip_from_; ++page) {
      const std::ptrdiff_t frame = loader.ProgrammedFrom(page);
      for (const StruckFault& s : struck) {
        if (s.fault.kind == LineFault::Kind::Insert &&
            static_cast<std::ptrdiff_t>(s.frame) == frame) {
          slip_from_ = page;
          break;
        }
      }
    }
    if (!full) {
      // Bytes lost from a short image's last page, and a stray "Y" back: the loader waits for
      // the bytes, silent, and the stray "Y" reads as its answer to that page. Nothing tells
      // them apart to the host; that page is excused.
      if (!loader.HasReset()) {
        bool lost = false;
        bool stray_y = false;
        for (const StruckFault& s : struck) {
          lost = lost || (s.fault.kind == LineFault::Kind::Drop && s.frame == loader.Frame());
          stray_y = stray_y || (s.fault.kind == LineFault::Kind::Stray && s.fault.value == 'Y');
        }
        if (lost && stray_y) stray_answered_ = loader.PageUnderWay();
      }
      return;
    }
    // Three or more bytes lost in the last page: the loader waits for them, silent, as it is
    // after it reset. The host's probes complete a frame that lost one or two bytes with a
    // checksum that cannot match, but two probes cannot complete a frame that lost three, and
    // a third probe could complete one that lost two with a matching checksum. The last page
    // and the boot bit are excused.
    if (!loader.HasReset() && loader.PageUnderWay() == kLastPage) {
      const auto lost = std::count_if(struck.begin(), struck.end(), [&](const StruckFault& s) {
        return s.fault.kind == LineFault::Kind::Drop && s.frame == loader.Frame();
      });
      last_page_starved_ = lost >= 3;
    }
    // Lost bytes and flips together in the last page: the host's probes fill the lost places
    // with bytes that no lost byte alone can balance, but a flip can, and then the frame's XOR
    // matches. Two faults in one frame are past what an XOR check sees.
    if (loader.Programmed() == kFullImagePages) {
      const std::ptrdiff_t frame = loader.ProgrammedFrom(kLastPage);
      bool lost = false;
      bool flipped = false;
      bool extra = false;
      for (const StruckFault& s : struck) {
        if (static_cast<std::ptrdiff_t>(s.frame) != frame) continue;
        lost = lost || s.fault.kind == LineFault::Kind::Drop;
        flipped = flipped || s.fault.kind == LineFault::Kind::Flip;
        extra = extra || s.fault.kind == LineFault::Kind::Insert;
      }
      last_page_filled_ = lost && flipped && !extra;
    }
  }

  // Why the page differs, where a known limit explains it.
  std::optional<std::string> Excuse(int page, std::span<const std::uint8_t> expected) const {
    if (slip_from_ && page >= *slip_from_) {
      return "an extra byte in page " + std::to_string(*slip_from_) +
             ", whose frame passed its check, shifted page " + std::to_string(page);
    }
    if (page == kLastPage && last_page_starved_) {
      return "three or more bytes of the last page were lost; it was never programmed";
    }
    if (stray_answered_ && page == *stray_answered_) {
      return "bytes of page " + std::to_string(page) +
             " were lost and a stray \"Y\" came back in place of its answer";
    }
    if (page == kLastPage && last_page_filled_) {
      return "lost bytes and a flip in the last page, which the probes completed, passed its check";
    }
    if (FlipsCancel(page, expected)) {
      return "flips that cancel in the XOR damaged page " + std::to_string(page);
    }
    return std::nullopt;
  }

  bool LastPageStarved() const { return last_page_starved_; }
  bool StrayAnswered() const { return stray_answered_.has_value(); }

 private:
  // Flips that leave every bit flipped an even number of times in a frame (two flips of one
  // bit, in the page or in the page and its XOR byte) leave its XOR as it was: the loader takes
  // the damaged page as good and answers "Y". Excused when those flips, and nothing else,
  // make the difference.
  bool FlipsCancel(int page, std::span<const std::uint8_t> expected) const {
    const std::ptrdiff_t frame = loader_.ProgrammedFrom(page);
    if (frame < 0) return false;
    std::vector<std::uint8_t> flipped(expected.begin(), expected.end());
    std::uint8_t sum = 0;
    bool any = false;
    for (const StruckFault& s : struck_) {
      if (static_cast<std::ptrdiff_t>(s.frame) != frame) continue;
      if (s.fault.kind == LineFault::Kind::Stray) continue;
      if (s.fault.kind != LineFault::Kind::Flip) return false;
      any = true;
      sum ^= s.fault.value;
      if (s.offset < kPageBytes) flipped[s.offset] ^= s.fault.value;
    }
    const std::span<const std::uint8_t> actual = loader_.FlashPage(page);
    return any && sum == 0 && std::equal(flipped.begin(), flipped.end(), actual.begin());
  }

  const PageLoaderModel& loader_;
  std::span<const StruckFault> struck_;
  std::optional<int> slip_from_;
  bool last_page_starved_ = false;
  bool last_page_filled_ = false;
  std::optional<int> stray_answered_;  // a short image's page that a stray "Y" answered
};

}  // namespace

FlashVerdict CheckFlashClaim(std::span<const std::uint8_t> image, const PageLoaderModel* loader,
                             std::span<const StruckFault> struck, bool last_page_confirmed) {
  FlashVerdict verdict;
  const int pages = static_cast<int>((image.size() + kPageBytes - 1) / kPageBytes);
  if (pages > kFullImagePages) {
    verdict.problem =
        "success for an image of " + std::to_string(pages) + " pages, more than the loader takes";
    return verdict;
  }
  if (loader == nullptr) {
    verdict.problem = "success, but the page loader was never started";
    return verdict;
  }
  const bool full = pages == kFullImagePages;
  // Without the host's word on the last page, the claim covers the pages before it.
  const bool last_unconfirmed = full && !last_page_confirmed;
  if (last_unconfirmed) verdict.notes.push_back("the host could not confirm the last page");
  const KnownLimits limits(*loader, struck, full);
  const auto fail = [&](const std::string& what) {
    verdict.problem = what + "; " + Faults(struck);
    return verdict;
  };
  for (int page = 0; page < pages; ++page) {
    const std::vector<std::uint8_t> expected = ImagePage(image, page);
    const std::span<const std::uint8_t> actual = loader->FlashPage(page);
    if (std::equal(expected.begin(), expected.end(), actual.begin())) continue;
    if (last_unconfirmed && page == kLastPage) continue;
    if (const std::optional<std::string> excuse = limits.Excuse(page, expected)) {
      verdict.notes.push_back(*excuse);
      continue;
    }
    const auto at = std::mismatch(expected.begin(), expected.end(), actual.begin());
    return fail("page " + std::to_string(page) + " of " + std::to_string(pages) +
                " in the flash differs from the image at byte " +
                std::to_string(at.first - expected.begin()) + " (loader programmed " +
                std::to_string(loader->Programmed()) + " pages)");
  }
  if (full) {
    if (!loader->BootBitSet() && !last_unconfirmed && !limits.LastPageStarved()) {
      return fail("success for a full image, but the loader did not set the boot bit (" +
                  std::to_string(loader->Programmed()) + " pages programmed)");
    }
  } else if (loader->Programmed() != pages && !limits.StrayAnswered()) {
    return fail("the loader programmed " + std::to_string(loader->Programmed()) +
                " pages for an image of " + std::to_string(pages));
  }
  return verdict;
}

}  // namespace tilmo::fuzz
