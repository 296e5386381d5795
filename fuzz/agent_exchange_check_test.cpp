// SPDX-License-Identifier: GPL-2.0-or-later
// The checks that the agent exchange fuzz target trusts: a write's success holds only for the
// image in the flash and the bit as the report says, a failure only with the bit clear over
// anything but the checked image, and a read or a comparison only with the flash's own bytes and
// pages, nothing written.
#include "fuzz/agent_exchange_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tilmo::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::FakeAgent;

// Builds end states and reports by hand, without running an exchange, and checks which problem is
// named for each. The write cases start from Wrote, the state a finished write leaves, and the
// read and compare cases from one shared flash; a case's change then alters the state or the
// reports. An empty problem text means that the check must pass, otherwise a part of the text is
// looked for. Image mixes the page number into its bytes, so that neighbouring pages differ and a
// mixed-up page shows.
Bytes Image(std::size_t size) {
  Bytes image(size);
  for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<std::uint8_t>(i * 7 + i / 256 + 1);
  return image;
}

// What the write left: the image padded with zeros over an older flash, and the bit as given.
FakeAgent Wrote(const Bytes& older, const Bytes& image, bool boot_bit) {
  FakeAgent agent;
  agent.flash = older;
  // Zeros go in first and the image over them: 600 bytes clear 768, and bytes 600 to 767 stay zero
  // as padding. The other order would wipe the image.
  std::fill_n(agent.flash.begin(), (image.size() + 255) / 256 * 256, 0);
  std::copy(image.begin(), image.end(), agent.flash.begin());
  agent.boot_bit = boot_bit;
  // One clear says that a write began, so a set bit can no longer be excused as left over from
  // before.
  agent.bit_clears = 1;
  agent.go_ahead = boot_bit;
  return agent;
}

void ExpectProblem(const std::string& problem, const std::string& part) {
  // An empty part needs its own branch: find() locates an empty string in any text, so the other
  // test would accept every problem.
  if (part.empty()) {
    EXPECT_EQ(problem, "");
  } else {
    EXPECT_NE(problem.find(part), std::string::npos) << problem;
  }
}

TEST(AgentWriteCheck, HoldsOnlyForTheImageInTheFlashAndTheBitAsTheReportSays) {
  // The pages beyond a short image keep this value, so a write there shows as a change from the
  // state before.
  const Bytes older(512 * 256, 0xA7);
  // Two pages and 88 bytes, so three pages once padded; page 3 is the first that must stay
  // untouched.
  const Bytes short_image = Image(600);
  const Bytes full_image = Image(512 * 256);
  AgentWriteReport verified;
  verified.verified = true;
  AgentWriteReport started = verified;
  started.started = true;
  AgentWriteReport failed;
  failed.fault = TransferFault::NoAck;
  // Verified together with a fault: shows that the claim is tested even when the write failed.
  AgentWriteReport no_done = verified;
  no_done.fault = TransferFault::NoDone;
  struct Case {
    const char* name;
    const Bytes& image;
    AgentWriteReport report;
    bool boot_bit;
    std::function<void(FakeAgent&)> change;
    std::string problem;  // a part of it; empty when the end holds
  };
  // The changed offsets are picked by page: 300 lies inside the short image, 700 in its padding,
  // and 3 * 256 + 5 in the first page beyond it.
  const Case cases[] = {
      {"a short image, verified", short_image, verified, false, {}, ""},
      {"a full image, started", full_image, started, true, {}, ""},
      {"a failure with the bit clear", short_image, failed, false, {}, ""},
      {"a failure with the checked image started", full_image, failed, true, {}, ""},
      {"a failure before any write, the bit as it was", short_image, failed, true,
       [](FakeAgent& a) {
         // Takes back what Wrote did: the older flash, no clears and no go-ahead, so the bit may
         // stay set as it was before.
         a.flash.assign(512 * 256, 0xA7);
         a.bit_clears = 0;
         a.go_ahead = false;
       },
       ""},
      {"a failure with the bit set over another flash", full_image, failed, true,
       [](FakeAgent& a) { a.flash[1000] ^= 1; }, "bit 1 is set"},
      {"the bit set for a short image", short_image, verified, true, {}, "bit 1 is set"},
      {"a success not verified", short_image, AgentWriteReport{}, false, {}, "not verified"},
      {"a success with a page that differs", short_image, verified, false,
       [](FakeAgent& a) { a.flash[300] ^= 1; }, "not the image"},
      {"the last page not padded with zeros", short_image, verified, false,
       [](FakeAgent& a) { a.flash[700] = 0xFF; }, "not the image"},
      {"a page written beyond the image", short_image, verified, false,
       [](FakeAgent& a) { a.flash[3 * 256 + 5] = 0; }, "page 3 was written"},
      {"a full image not started", full_image, verified, true, {}, "not started"},
      {"started, but the bit clear", full_image, started, false, {}, "reported started"},
      {"verified, but the flash differs", full_image, no_done, false,
       [](FakeAgent& a) { a.flash[5] ^= 1; }, "reported verified"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeAgent agent = Wrote(older, c.image, c.boot_bit);
    // A case without a change holds an empty function, and calling that would throw.
    if (c.change) c.change(agent);
    // The bit counts as set before each case, so only the clear counted in Wrote keeps that from
    // allowing it afterwards.
    ExpectProblem(CheckAgentWrite(c.image, {older, true}, c.report, agent), c.problem);
  }
}

TEST(AgentReadAndCompareCheck, HoldOnlyForTheFlashAsItIs) {
  Bytes flash = Image(512 * 256);
  // Copied before the flash is altered below, so image and flash differ in page 1 alone.
  const Bytes image(flash.begin(), flash.begin() + 3 * 256);
  flash[256 + 9] ^= 0x40;  // page 1 differs from the image
  AgentReadReport read;
  // Pages 2 to 4, which matches the first page 2 and count 3 given to CheckAgentRead below.
  read.bytes.assign(flash.begin() + 2 * 256, flash.begin() + 5 * 256);
  AgentCompareReport compare;
  compare.differing = {1};
  struct Case {
    const char* name;
    std::function<void(FakeAgent&, AgentReadReport&, AgentCompareReport&)> change;
    std::string read_problem;
    std::string compare_problem;
  };
  const Case cases[] = {
      {"the flash's pages", {}, "", ""},
      {"other bytes, other pages",
       [](FakeAgent&, AgentReadReport& r, AgentCompareReport& c) {
         // One wrong byte is enough to fail the read; the comparison names page 2 as well, though
         // the flash differs only in page 1.
         r.bytes[100] ^= 1;
         c.differing = {1, 2};
       },
       "other bytes", "named 2 pages"},
      {"failures say nothing of the flash",
       [](FakeAgent&, AgentReadReport& r, AgentCompareReport& c) {
         // With a fault set, the emptied results are not compared; the untouched flash and bit are
         // still required.
         r.fault = TransferFault::NoAck;
         r.bytes.clear();
         c.fault = TransferFault::NoAck;
         c.differing.clear();
       },
       "", ""},
      {"a page written",
       [](FakeAgent& a, AgentReadReport&, AgentCompareReport&) { a.flash[7 * 256] ^= 1; },
       "page 7 of the flash changed", "page 7 of the flash changed"},
      {"the bit cleared",
       [](FakeAgent& a, AgentReadReport&, AgentCompareReport&) {
         // Both checks look at the bit before the reports, which are left correct here, so the
         // touched bit is the only problem.
         a.boot_bit = false;
         a.bit_clears = 1;
       },
       "bit 1 was touched", "bit 1 was touched"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new agent for each case; its bit is not set here, so the passing cases rely on it starting
    // set, with no clears counted.
    FakeAgent agent;
    agent.flash = flash;
    // Copies, so that one case's change does not reach the next.
    AgentReadReport r = read;
    AgentCompareReport k = compare;
    if (c.change) c.change(agent, r, k);
    ExpectProblem(CheckAgentRead({flash, true}, 2, 3, r, agent), c.read_problem);
    ExpectProblem(CheckAgentCompare(image, {flash, true}, k, agent), c.compare_problem);
  }
}

}  // namespace
}  // namespace tilmo::fuzz
