#include "cli/port_choice.h"

#include <gtest/gtest.h>

#include <system_error>

namespace tilmo::cli {
namespace {

TEST(ChoosePort, TakesTheNamedOrTheOnlyConnection) {
  const std::vector<std::string> none, one{"CV01"}, two{"/dev/ttyUSB0", "CV01"};
  EXPECT_EQ(ChoosePort("/dev/ttyACM0", two).name, "/dev/ttyACM0");
  EXPECT_EQ(ChoosePort("CV07", none).name, "CV07");
  EXPECT_EQ(ChoosePort(std::nullopt, one).name, "CV01");

  const PortChoice empty = ChoosePort(std::nullopt, none);
  EXPECT_FALSE(empty.name);
  EXPECT_NE(empty.refusal.find("no connection found"), std::string::npos);

  const PortChoice several = ChoosePort(std::nullopt, two);
  EXPECT_FALSE(several.name);
  EXPECT_NE(several.refusal.find("\n  /dev/ttyUSB0\n  CV01"), std::string::npos) << several.refusal;
}

TEST(PermissionHint, OnlyForASerialPortWeMayNotOpen) {
  const struct {
    const char* name;
    std::errc access;
    bool hint;
  } cases[] = {
      {"/dev/ttyUSB0", std::errc::permission_denied, true},
      {"COM3", std::errc::operation_not_permitted, true},
      {"/dev/ttyUSB0", std::errc::no_such_file_or_directory, false},
      {"/dev/ttyUSB0", std::errc{}, false},
      {"CV01", std::errc::permission_denied, false},
      // Listed as an emulator pipe, so opened as one: no device rights to give.
      {"CV01-compat", std::errc::permission_denied, false},
  };
  for (const auto& c : cases) {
    const std::error_code access =
        c.access == std::errc{} ? std::error_code{} : std::make_error_code(c.access);
    EXPECT_EQ(PermissionHint(c.name, access).find("dialout") != std::string::npos, c.hint)
        << c.name << " " << access.message();
  }
}

TEST(AccessError, LooksAtTheDeviceThatTheNameOpens) {
  EXPECT_FALSE(AccessError("/nonexistent/tilmo"));
  EXPECT_FALSE(AccessError("tilmo-no-such-com-port"));  // looked for in /dev
  EXPECT_FALSE(AccessError("CV01"));
}

}  // namespace
}  // namespace tilmo::cli
