// The Win32 calls the programs make, over POSIX: CMiniCom's serial calls and the system services
// it and the command line use. The records keep the Win32 field names and the calls their Win32
// results, so the code above runs unchanged on both systems.
//
// Emulated, as on Windows:
// - Opening "COMn" or "\\.\COMn" (/dev/ttyS(n-1), platform/DevicePath.h) or any device path for
//   reading and writing, exclusively, as a raw line. A port someone else has fails with EBUSY,
//   root or not, before anything on it changes: another open of ours or of any program that takes
//   the flock, a terminal whose exclusive flag another program set, a UUCP lock file naming a
//   living process ($VELBO7T_LOCKDIR, default /var/lock; a stale one is removed), and a serial
//   device another process has open (pseudo-terminals excepted: platform/PortHolders.h). Then
//   the port's lock file is taken (where the directory can be written), the line set up raw and
//   the exclusive flag set. A plain file opens too; its line calls fail with ENOTTY. Closing
//   lets go of what the open claimed (the exclusive flag cleared only where this open set it, the
//   lock file removed) and, as on Windows, leaves the line's settings as they are: the settings
//   from before the open are for the port's owner to put back (platform/SettingsAtOpen.h).
//   ReleaseAllPorts puts back all of it for every open port at once (platform/ReleasePorts.h).
// - One line setting: 9600 or 57600 baud, 8 data bits, no parity, one stop bit, no flow control,
//   DTR and RTS off. GetCommState reports the line as the device holds it, whatever set it.
// - Time-outs in plain milliseconds: the read interval and both totals, 0 for none. A time-out is
//   no failure; a failed read or write still reports the bytes that got through.
// - Purging either buffer; turning DTR or RTS off.
// - The line errors the driver counted since the open or the last ClearCommError (TIOCGICOUNT):
//   a break, framing, parity, overrun. A driver that counts none (a pseudo-terminal) fails it.
// - The calling thread's own last error (errno values), the system's text for it, the tick count,
//   Sleep.
//
// Refused: settings no caller makes. Another speed, 5 to 7 data bits, parity, 1.5 or 2 stop bits,
// parity checking, CTS/DSR or XON/XOFF flow control, DTR or RTS on or as a handshake, error or
// null-byte handling, a MAXDWORD read interval (Windows' special read shapes), the other line
// signals (raising DTR or RTS, a break, XON/XOFF), a shared or one-way open, overlapped I/O. Such
// a call fails with ERROR_INVALID_PARAMETER before it changes anything: platform/src/Emulated.cpp
// is the one place that decides.
#pragma once

#include <cerrno>
#include <cstdint>

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LPDWORD = DWORD*;
using HANDLE = void*;
using HLOCAL = void*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPCSTR = const char*;
using LPSTR = char*;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// A handle is the address of the open device's record (see win32_posix.cpp); -1 means none.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))

// CreateFileA
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define OPEN_EXISTING 3u

// DCB.fDtrControl / fRtsControl: DISABLE is emulated; the others are named to be refused.
#define DTR_CONTROL_DISABLE 0x00
#define DTR_CONTROL_ENABLE 0x01
#define DTR_CONTROL_HANDSHAKE 0x02
#define RTS_CONTROL_DISABLE 0x00
#define RTS_CONTROL_ENABLE 0x01
#define RTS_CONTROL_HANDSHAKE 0x02
#define RTS_CONTROL_TOGGLE 0x03

// DCB.Parity and DCB.StopBits: NOPARITY and ONESTOPBIT are emulated; GetCommState may report the
// others for a line set up elsewhere.
#define NOPARITY 0
#define ODDPARITY 1
#define EVENPARITY 2
#define MARKPARITY 3
#define SPACEPARITY 4
#define ONESTOPBIT 0
#define ONE5STOPBITS 1
#define TWOSTOPBITS 2

// DCB.BaudRate: the two emulated speeds.
#define CBR_9600 9600
#define CBR_57600 57600

// PurgeComm
#define PURGE_TXABORT 0x0001u
#define PURGE_RXABORT 0x0002u
#define PURGE_TXCLEAR 0x0004u
#define PURGE_RXCLEAR 0x0008u

// EscapeCommFunction: CLRRTS and CLRDTR are emulated.
#define SETXOFF 1u
#define SETXON 2u
#define SETRTS 3u
#define CLRRTS 4u
#define SETDTR 5u
#define CLRDTR 6u
#define SETBREAK 8u
#define CLRBREAK 9u

// ClearCommError's error flags.
#define CE_RXOVER 0x0001u
#define CE_OVERRUN 0x0002u
#define CE_RXPARITY 0x0004u
#define CE_FRAME 0x0008u
#define CE_BREAK 0x0010u

// FormatMessageA
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100u
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000u

// Last-error codes are errno values here: a refused call's is EINVAL.
#define ERROR_SUCCESS 0u
#define ERROR_INVALID_PARAMETER static_cast<DWORD>(EINVAL)

struct DCB {
  DWORD DCBlength;
  DWORD BaudRate;
  DWORD fBinary : 1;
  DWORD fParity : 1;
  DWORD fOutxCtsFlow : 1;
  DWORD fOutxDsrFlow : 1;
  DWORD fDtrControl : 2;
  DWORD fDsrSensitivity : 1;
  DWORD fTXContinueOnXoff : 1;
  DWORD fOutX : 1;
  DWORD fInX : 1;
  DWORD fErrorChar : 1;
  DWORD fNull : 1;
  DWORD fRtsControl : 2;
  DWORD fAbortOnError : 1;
  DWORD fDummy2 : 17;
  WORD wReserved;
  WORD XonLim;
  WORD XoffLim;
  BYTE ByteSize;
  BYTE Parity;
  BYTE StopBits;
  char XonChar;
  char XoffChar;
  char ErrorChar;
  char EofChar;
  char EvtChar;
  WORD wReserved1;
};
using LPDCB = DCB*;

struct COMMTIMEOUTS {
  DWORD ReadIntervalTimeout;
  DWORD ReadTotalTimeoutMultiplier;
  DWORD ReadTotalTimeoutConstant;
  DWORD WriteTotalTimeoutMultiplier;
  DWORD WriteTotalTimeoutConstant;
};
using LPCOMMTIMEOUTS = COMMTIMEOUTS*;

// Not emulated: ClearCommError takes no COMSTAT (nullptr), as the programs ask for none.
struct COMSTAT;
using LPCOMSTAT = COMSTAT*;

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD shareMode, void* security, DWORD creation,
                   DWORD flags, HANDLE templateFile);
BOOL CloseHandle(HANDLE h);
// Follows the handle's COMMTIMEOUTS; *done gets what arrived, also when the call then fails.
BOOL ReadFile(HANDLE h, LPVOID buffer, DWORD count, LPDWORD done, void* overlapped);
BOOL WriteFile(HANDLE h, LPCVOID data, DWORD count, LPDWORD done, void* overlapped);
// What termios has no place for (DTR mode, limits, characters) comes back as last set.
BOOL GetCommState(HANDLE h, LPDCB dcb);
BOOL SetCommState(HANDLE h, LPDCB dcb);
BOOL GetCommTimeouts(HANDLE h, LPCOMMTIMEOUTS timeouts);
BOOL SetCommTimeouts(HANDLE h, LPCOMMTIMEOUTS timeouts);
BOOL PurgeComm(HANDLE h, DWORD flags);
BOOL EscapeCommFunction(HANDLE h, DWORD func);
BOOL ClearCommError(HANDLE h, LPDWORD errors, LPCOMSTAT stat);

DWORD GetTickCount();
void Sleep(DWORD milliseconds);
DWORD GetLastError();
void SetLastError(DWORD code);
// The system's text for `messageId` ending in CR LF; 0 and no buffer for a code without a text.
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer,
                     DWORD size, void* arguments);
HLOCAL LocalFree(HLOCAL mem);
