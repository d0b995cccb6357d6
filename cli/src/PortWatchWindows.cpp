// Windows: the SERIALCOMM map, where a serial driver writes each port it starts and from which it
// takes the port when it stops, watched with RegNotifyChangeKeyValue (Windows XP has it, and its
// event needs no window). Without the key (a machine that has never had a port) the ports are
// listed at an interval.
#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "PortWatch.h"

namespace {

DWORD MsUntil(std::optional<WaitClock::time_point> until, DWORD cap) {
  if (!until) return cap;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - WaitClock::now());
  const auto ms = std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT32_MAX);
  return std::min(static_cast<DWORD>(ms), cap);
}

class RegistryWatch : public PortWatch {
 public:
  RegistryWatch() {
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_NOTIFY,
                      &key_) != ERROR_SUCCESS)
      key_ = nullptr;
    event_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    armed_ = Arm();
  }
  ~RegistryWatch() override {
    if (key_ != nullptr) RegCloseKey(key_);
    if (event_ != nullptr) CloseHandle(event_);
  }

  std::vector<PortChange> Wait(std::optional<WaitClock::time_point> until) override {
    if (!armed_) {
      Sleep(MsUntil(until, static_cast<DWORD>(kPortPollInterval.count())));
      return {};
    }
    if (WaitForSingleObject(event_, MsUntil(until, INFINITE)) == WAIT_OBJECT_0) armed_ = Arm();
    return {};
  }

 private:
  // Asks for the next change of the map's values; a notification is good for one change.
  bool Arm() {
    return key_ != nullptr && event_ != nullptr &&
           RegNotifyChangeKeyValue(key_, FALSE, REG_NOTIFY_CHANGE_LAST_SET, event_, TRUE) ==
               ERROR_SUCCESS;
  }

  HKEY key_ = nullptr;
  HANDLE event_ = nullptr;
  bool armed_ = false;
};

}  // namespace

std::unique_ptr<PortWatch> OpenPortWatch() { return std::make_unique<RegistryWatch>(); }
