// SPDX-License-Identifier: GPL-2.0-or-later
// The line settings the serial channel writes at open and puts back at release: DTR and RTS
// are off at both, whatever the port had before, and the rest of the port's settings come back.
#include "channel/win32/serial_line.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace tilmo {
namespace {

// Gives both tests a starting line unlike the one OpenedLine must produce: 9600 baud, parity
// checking on, CTS and XON/XOFF flow control on. A setting left untouched at open, or one lost at
// release, then shows up as a mismatch.
DCB PortAsFound(DWORD dtr, DWORD rts) {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  dcb.BaudRate = CBR_9600;
  // Seven data bits, even parity and two stop bits are far from the usual 8N1, so framing reset to
  // common defaults would not pass as framing kept.
  dcb.ByteSize = 7;
  dcb.Parity = EVENPARITY;
  dcb.StopBits = TWOSTOPBITS;
  dcb.fBinary = TRUE;
  dcb.fParity = TRUE;
  dcb.fOutxCtsFlow = TRUE;
  dcb.fOutX = TRUE;
  dcb.fInX = TRUE;
  // The two limits differ so that swapping them would fail the release test.
  dcb.XonLim = 100;
  dcb.XoffLim = 200;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  dcb.fDtrControl = dtr;
  dcb.fRtsControl = rts;
  return dcb;
}

constexpr DWORD kDtrModes[] = {DTR_CONTROL_ENABLE, DTR_CONTROL_HANDSHAKE, DTR_CONTROL_DISABLE};
// With the three DTR modes this gives 3 x 4 = 12 starting states, including the one where both
// lines are already off.
constexpr DWORD kRtsModes[] = {RTS_CONTROL_ENABLE, RTS_CONTROL_HANDSHAKE, RTS_CONTROL_TOGGLE,
                               RTS_CONTROL_DISABLE};

TEST(SerialLine, TheReleaseKeepsDtrAndRtsOffAndPutsTheRestBack) {
  for (const DWORD dtr : kDtrModes) {
    for (const DWORD rts : kRtsModes) {
      const DCB before = PortAsFound(dtr, rts);
      const DCB released = ReleasedLine(before);
      // The streamed suffix names the failing pair by its numeric modes: "23" is DTR handshake (2)
      // with RTS toggle (3).
      EXPECT_EQ(released.fDtrControl, static_cast<DWORD>(DTR_CONTROL_DISABLE)) << dtr << rts;
      EXPECT_EQ(released.fRtsControl, static_cast<DWORD>(RTS_CONTROL_DISABLE)) << dtr << rts;
      EXPECT_EQ(released.BaudRate, before.BaudRate);
      EXPECT_EQ(released.ByteSize, before.ByteSize);
      EXPECT_EQ(released.Parity, before.Parity);
      EXPECT_EQ(released.StopBits, before.StopBits);
      EXPECT_EQ(released.fParity, before.fParity);
      EXPECT_EQ(released.fOutxCtsFlow, before.fOutxCtsFlow);
      EXPECT_EQ(released.fOutX, before.fOutX);
      EXPECT_EQ(released.fInX, before.fInX);
      EXPECT_EQ(released.XonLim, before.XonLim);
      EXPECT_EQ(released.XoffLim, before.XoffLim);
    }
  }
}

TEST(SerialLine, TheOpenSets115200BinaryWithoutFlowControlOrModemLines) {
  for (const DWORD dtr : kDtrModes) {
    for (const DWORD rts : kRtsModes) {
      const DCB before = PortAsFound(dtr, rts);
      const DCB opened = OpenedLine(before);
      EXPECT_EQ(opened.BaudRate, static_cast<DWORD>(CBR_115200));
      EXPECT_TRUE(opened.fBinary);
      // Turning fParity off stops the checking of received parity; the Parity scheme itself is
      // part of the framing and stays even, as checked below.
      EXPECT_FALSE(opened.fParity);
      EXPECT_FALSE(opened.fOutxCtsFlow);
      EXPECT_FALSE(opened.fOutX);
      EXPECT_FALSE(opened.fInX);
      EXPECT_EQ(opened.fDtrControl, static_cast<DWORD>(DTR_CONTROL_DISABLE));
      EXPECT_EQ(opened.fRtsControl, static_cast<DWORD>(RTS_CONTROL_DISABLE));
      // Framing as the port had it.
      EXPECT_EQ(opened.ByteSize, before.ByteSize);
      EXPECT_EQ(opened.Parity, before.Parity);
      EXPECT_EQ(opened.StopBits, before.StopBits);
    }
  }
}

}  // namespace
}  // namespace tilmo
