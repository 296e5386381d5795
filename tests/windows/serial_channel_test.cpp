// SPDX-License-Identifier: GPL-2.0-or-later
// The serial channel on Windows over a COM port whose far end the test holds as a second COM
// port (TILMO_TEST_COM and TILMO_TEST_FAR_COM, joined back to back by serial_over_pty.sh): what
// is the serial kind's own beyond the channel contract.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

#include "channel/io_object.h"
#include "tests/windows/far_port.h"

namespace tilmo {
namespace {

TEST(SerialChannel, ThePortsDevicePathOpensItToo) {
  if (test::TestCom().empty()) GTEST_SKIP() << "no COM port pair given";
  test::FarPort far_port(test::TestFarCom());
  ASSERT_TRUE(far_port.Open());
  const std::unique_ptr<TIOObject> io = TIOObject::OpenIOObject("\\\\.\\" + test::TestCom());
  ASSERT_NE(io, nullptr);
  ASSERT_TRUE(far_port.Send("N"));
  EXPECT_EQ(io->ReadByte(Timeout{10240}), 'N');
}

}  // namespace
}  // namespace tilmo
