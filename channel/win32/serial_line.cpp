// SPDX-License-Identifier: GPL-2.0-or-later
#include "channel/win32/serial_line.h"

namespace tilmo {

DCB OpenedLine(const DCB& before) {
  DCB dcb = before;
  dcb.BaudRate = CBR_115200;
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fTXContinueOnXoff = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  dcb.fAbortOnError = FALSE;
  dcb.fDummy2 = 0;
  return dcb;
}

// A handshake mode would hand the lines to the driver, which raises them; off is the only
// setting that keeps them down.
DCB ReleasedLine(const DCB& before) {
  DCB dcb = before;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  return dcb;
}

}  // namespace tilmo
