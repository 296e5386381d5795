#include "sim/fault.h"

#include <gtest/gtest.h>

namespace tilmo::sim::test {
namespace {

TEST(FaultForms, ParseWithTheirDefaultsAndRefuseMalformedOnes) {
  struct Case {
    const char* text;
    std::optional<Fault> fault;
  };
  const Case cases[] = {
      {"silent-monitor", Fault{FaultKind::SilentMonitor, 0, 0, 1}},
      {"noise:40", Fault{FaultKind::Noise, 0, 0, 40}},
      {"short-read", Fault{FaultKind::ShortRead, 0, 0, 3}},
      {"short-read:0", Fault{FaultKind::ShortRead, 0, 0, 0}},
      {"nak-block:2", Fault{FaultKind::NakBlock, 2, 0, 1}},
      {"nak-block:2:1000", Fault{FaultKind::NakBlock, 2, 0, 1000}},
      {"bad-checksum:7", Fault{FaultKind::BadChecksum, 7, 0, 1}},
      {"drop-byte:5:256", Fault{FaultKind::DropByte, 5, 256, 1}},
      {"hangup-after-page:100", Fault{FaultKind::HangupAfterPage, 100, 0, 1}},
      {"drop-byte:5:257", std::nullopt},
      {"drop-byte:5", std::nullopt},
      {"noise", std::nullopt},
      {"noise:", std::nullopt},
      {"noise:-1", std::nullopt},
      {"noise:4x", std::nullopt},
      {"no-c:1", std::nullopt},
      {"nak-block:1:2:3", std::nullopt},
      {"hangup", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseFault(c.text), c.fault) << c.text;
    if (c.fault) {
      EXPECT_EQ(ParseFault(FaultText(*c.fault)), c.fault) << c.text;
    }
  }
}

TEST(FaultPlan, CountedFaultsAreUsedUp) {
  FaultPlan plan({*ParseFault("bad-checksum:3:2"), *ParseFault("drop-byte:1:9")});
  EXPECT_FALSE(plan.Strike(FaultKind::BadChecksum, 2));
  EXPECT_TRUE(plan.Strike(FaultKind::BadChecksum, 3));
  EXPECT_TRUE(plan.Strike(FaultKind::BadChecksum, 3));
  EXPECT_FALSE(plan.Strike(FaultKind::BadChecksum, 3));
  EXPECT_FALSE(plan.Strike(FaultKind::DropByte, 1, 8));
  EXPECT_TRUE(plan.Strike(FaultKind::DropByte, 1, 9));
  EXPECT_FALSE(plan.Strike(FaultKind::DropByte, 1, 9));
}

}  // namespace
}  // namespace tilmo::sim::test
