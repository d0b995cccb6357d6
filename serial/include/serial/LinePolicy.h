// The one line set-up every line takes: the system's port on Linux (the emulation's
// SetCommState), a device server's and the in-process one: 8 data bits, no parity, one stop bit,
// no flow control, DTR and RTS off, the bytes as they come, at a speed. A line refuses anything
// else with ERROR_INVALID_PARAMETER and changes nothing, so that a test on any line catches a
// setting the real ones would refuse. On Windows the system's own driver is that real line: it
// decides, and its refusal carries its own error (Wine's "not supported" for 3 data bits), which a
// check reports as the system said it. Header only: the platform layer's emulation applies it too.
#pragma once

#include "winapi.h"

inline bool IsAcceptedLine(const DCB& dcb) {
  const bool framing =
      dcb.ByteSize == 8 && dcb.Parity == NOPARITY && dcb.StopBits == ONESTOPBIT && !dcb.fParity;
  const bool noFlowControl = !dcb.fOutxCtsFlow && !dcb.fOutxDsrFlow && !dcb.fDsrSensitivity &&
                             !dcb.fOutX && !dcb.fInX && !dcb.fTXContinueOnXoff;
  const bool linesOff =
      dcb.fDtrControl == DTR_CONTROL_DISABLE && dcb.fRtsControl == RTS_CONTROL_DISABLE;
  // Windows transfers in binary mode only; the rest would change the bytes read.
  const bool bytesAsTheyCome = dcb.fBinary && !dcb.fErrorChar && !dcb.fNull && !dcb.fAbortOnError;
  return dcb.BaudRate != 0 && framing && noFlowControl && linesOff && bytesAsTheyCome;
}
