// What this layer takes: the one place that says which requests are emulated. A call given
// anything else fails with ERROR_INVALID_PARAMETER before it changes anything.
#pragma once

#include "platform/win32_posix.h"

namespace win32posix {

// Opened for reading and writing, shared with nobody, no overlapped I/O (what CMiniCom asks for).
bool IsEmulatedOpen(DWORD access, DWORD shareMode, void* security, DWORD creation, DWORD flags,
                    HANDLE templateFile);
// Reads and writes that wait, as CMiniCom's do: no overlapped I/O.
bool IsEmulatedTransfer(const void* overlapped);
// The one line setting: 9600 or 57600 baud, 8N1, no flow control, DTR and RTS off.
bool IsEmulatedLine(const DCB& dcb);
// Time-outs of plain numbers of milliseconds; MAXDWORD as the read interval asks for Windows'
// special read shapes, which are not emulated.
bool IsEmulatedTimeouts(const COMMTIMEOUTS& timeouts);
// Any of the four purge flags.
bool IsEmulatedPurge(DWORD flags);
// DTR or RTS off.
bool IsEmulatedEscape(DWORD func);
// The error flags alone, without the queue's state.
bool IsEmulatedErrorQuery(const DWORD* errors, const COMSTAT* stat);

}  // namespace win32posix
