#include "AttemptFailure.h"

#include <cerrno>
#include <exception>
#include <new>

#include "device/Velbo.h"
#include "serial/MiniCom.h"

namespace {

using Clock = std::chrono::steady_clock;

// The device layer's diagnostics, each with what it means on the line.
struct ProtocolReason {
  const char* dbgMsg;
  const char* words;
};
constexpr ProtocolReason kProtocolReasons[] = {
    {"CVelbo::getPacket: ctrlbuf[0]!=0", "a reply that is not a frame"},
    {"CVelbo::getPacket: size packet>200", "a reply that is not a frame"},
    {"CVelbo::getPacket: size packet<3", "a reply that is not a frame"},
    {"CVelbo::getPacket: ERROR ks", "a reply with a bad checksum"},
    {"CVelbo::getPacket: ERROR m_NetNum", "a reply from another net number"},
    {"CVelbo::readEprom, pack.cmd!=readEprom", "a reply to another command"},
    {"CVelbo::ReadKKMNum(pac.cmd!=kkm_kkmnum)", "a reply to another command"},
    {"CVelbo::get_version - pack.cmd !=kkm_querysale", "a reply to another command"},
    {"CVelbo::get_version - pack.data.size()<2", "a version reply too short to hold a version"},
};

// The port operations behind EMiniCom codes kGetState to kEscape, as a technician would name them.
const char* const kSettingNames[] = {"its line settings", "its line settings", "its time-outs",
                                     "its time-outs",     "a purge",           "a line signal"};

// System errors that mean the device itself is gone: unplugged, or its line hung up.
bool DeviceGone(std::uint32_t error) {
#ifdef _WIN32
  return error == ERROR_BAD_COMMAND || error == ERROR_GEN_FAILURE ||
         error == ERROR_DEVICE_NOT_CONNECTED || error == ERROR_OPERATION_ABORTED ||
         error == ERROR_DEV_NOT_EXIST;
#else
  return error == EIO || error == ENXIO || error == ENODEV;
#endif
}

std::string WithSystemText(std::string words, std::uint32_t error) {
  const std::string text = SystemMessage(error);
  return text.empty() ? words : words + " (" + text + ")";
}

LinkAttempt PortFailure(const EMiniCom& e, const LineWatch& line) {
  LinkAttempt attempt;
  attempt.systemError = e.SysError;
  const bool transfer = e.Code == EMiniCom::kRead || e.Code == EMiniCom::kWrite;
  if ((transfer && e.SysError != 0) || DeviceGone(e.SysError)) {
    // A read or write the system itself refused, or settings refused for want of a device.
    attempt.error = WithSystemText("the device went away", e.SysError);
  } else if (e.Code == EMiniCom::kRead && line.BytesSinceRequest() == 0) {
    // The read gave up on its time-out; the time waited is what the technician can compare.
    const auto ms = line.SinceRequest().count() / 10 * 10;
    attempt.error = "no answer within " + std::to_string(ms) + " ms";
  } else if (e.Code == EMiniCom::kRead) {
    attempt.error =
        "a reply cut short after " + std::to_string(line.BytesSinceRequest()) + " bytes";
  } else if (e.Code == EMiniCom::kWrite) {
    attempt.error = "the request could not be sent in time";
  } else if (e.Code == EMiniCom::kGetState) {
    // The first thing asked of the port: a device that fails it is no serial port.
    attempt.error = WithSystemText("the device takes no serial settings", e.SysError);
  } else if (e.Code >= EMiniCom::kSetState && e.Code <= EMiniCom::kEscape) {
    attempt.error = WithSystemText(
        std::string("the port refused ") + kSettingNames[e.Code - EMiniCom::kGetState], e.SysError);
  } else {
    attempt.error = WithSystemText("the port failed", e.SysError);
  }
  return attempt;
}

std::string ProtocolFailure(const EVelbo& e) {
  for (const ProtocolReason& reason : kProtocolReasons)
    if (e.DbgMsg == reason.dbgMsg) return reason.words;
  if (e.Code == EVelbo::kUnknownVersion && e.DbgMsg == e.Msg)
    return "a firmware version with no table";
  return "a protocol error: " + e.DbgMsg;
}

}  // namespace

void LineWatch::Seen(bool tx, std::uint32_t count) {
  if (tx) {
    requestSent_ = Clock::now();
    received_ = 0;
  } else {
    received_ += count;
  }
}

std::chrono::milliseconds LineWatch::SinceRequest() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - requestSent_);
}

std::string SystemMessage(std::uint32_t error) {
  if (error == 0) return std::string();
  std::string text = SysErrorText(error);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  return text;
}

LinkAttempt DescribeCaught(int baud, const LineWatch& line) {
  LinkAttempt attempt;
  try {
    try {
      throw;
    } catch (const EMiniCom& e) {
      attempt = PortFailure(e, line);
    } catch (const EVelbo& e) {
      attempt.error = ProtocolFailure(e);
    } catch (const std::bad_alloc&) {
      attempt.error = "out of memory";
    } catch (const std::exception& e) {
      attempt.error = std::string("an unexpected error: ") + e.what();
    } catch (...) {
      attempt.error = "an unexpected error";
    }
  } catch (...) {
    attempt.error = "an unexpected error";
  }
  attempt.baud = baud;
  return attempt;
}
