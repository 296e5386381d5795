// SPDX-License-Identifier: GPL-2.0-or-later
// Names of one port agree however they are spelt; paths have none.
#include "platform/port_identity.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tilmo::platform {
namespace {

TEST(PortIdentity, SpellingsOfOnePortAgree) {
  const std::vector<std::vector<std::string>> ports = {
      {"COM9", "com9", "Com9", "\\\\.\\COM9", "\\\\.\\com9"},
      {"COM1"},
      {"COM10", "com10", "\\\\.\\cOm10"},
      {"CV1", "cv1"},  // the pipe name space does not heed case either
      {"CV01"},
  };
  std::vector<std::string> keys;
  for (const std::vector<std::string>& names : ports) {
    const std::optional<std::string> key = PortIdentity(names.front());
    ASSERT_TRUE(key.has_value()) << names.front();
    for (const std::string& name : names) EXPECT_EQ(PortIdentity(name), key) << name;
    for (const std::string& other : keys) EXPECT_NE(*key, other) << names.front();
    keys.push_back(*key);
  }
  EXPECT_EQ(PortIdentity("com9"), "COM9");
}

TEST(PortIdentity, NamesTheSerialChannelRefusesHaveNone) {
  for (const std::string name :
       {"", "C:\\Users\\me\\mycom.txt", "COM9\\..\\..\\Z:\\x\\victim.txt", "COM9/..",
        "COM9:", "..\\COM9", "\\\\.\\C:\\x\\com.txt", "\\\\?\\COM9", "COM9\n"}) {
    EXPECT_EQ(PortIdentity(name), std::nullopt) << name;
  }
}

}  // namespace
}  // namespace tilmo::platform
