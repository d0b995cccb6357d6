// The programs set the line up one way only; everything they never ask for is turned away here
// rather than imitated, so that what this layer does stays what they rely on.
#include "Emulated.h"

#include "serial/LinePolicy.h"

namespace win32posix {

namespace {
constexpr DWORD kMaxDword = 0xFFFFFFFFu;
}  // namespace

bool IsEmulatedOpen(DWORD access, DWORD shareMode, void* security, DWORD creation, DWORD flags,
                    HANDLE templateFile) {
  return access == (GENERIC_READ | GENERIC_WRITE) && shareMode == 0 && security == nullptr &&
         creation == OPEN_EXISTING && flags == 0 && templateFile == nullptr;
}

bool IsEmulatedTransfer(const void* overlapped) { return overlapped == nullptr; }

bool IsEmulatedLine(const DCB& dcb) {
  // The two speeds the check uses are the ones the terminal's settings are made for here.
  const bool speed = dcb.BaudRate == CBR_9600 || dcb.BaudRate == CBR_57600;
  return speed && IsAcceptedLine(dcb);
}

bool IsEmulatedTimeouts(const COMMTIMEOUTS& timeouts) {
  return timeouts.ReadIntervalTimeout != kMaxDword;
}

bool IsEmulatedPurge(DWORD flags) {
  return (flags & ~(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR)) == 0;
}

bool IsEmulatedEscape(DWORD func) { return func == CLRDTR || func == CLRRTS; }

bool IsEmulatedErrorQuery(const DWORD* errors, const COMSTAT* stat) {
  return errors != nullptr && stat == nullptr;
}

}  // namespace win32posix
