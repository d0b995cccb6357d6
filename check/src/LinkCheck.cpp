#include <functional>

#include "check/LinkCheck.h"
#include "device/Cp1251.h"
#include "serial/MiniCom.h"

namespace {

constexpr int kFirstBaud = 9600;
constexpr int kSecondBaud = 57600;
constexpr bool kStrictDetection = true;
constexpr auto kOpenFailedText = CP1251("Ошибка при открытии последовательного порта !");
constexpr auto kLinkFailedText = CP1251("Ошибка связи с ККМ !");
constexpr auto kIdentifiedCaption = CP1251("Информация");

// Tells the trace what the check is about to drop. Call only from inside a handler.
void ReportCaught(LinkCheckTrace* trace) {
  if (!trace) return;
  try {
    try {
      throw;
    } catch (const EVelbo& e) {
      trace->OnError("EVelbo", e.Code, e.DbgMsg + " (" + e.Msg + ")");
    } catch (const EMiniCom& e) {
      trace->OnError("EMiniCom", e.Code, e.Msg);
    } catch (const std::exception& e) {
      trace->OnError("std::exception", 0, e.what());
    } catch (...) {
      trace->OnError("unknown", 0, "");
    }
  } catch (...) {
    // Diagnostics never change the outcome.
  }
}

LinkCheckOutcome Run(const std::string& portName, const std::function<void(CMiniCom&)>& open,
                     const LinkCheckPresenter& present, const LinkCheckOptions& options) {
  LinkCheckOutcome outcome;
  outcome.port = portName;

  // Made in this order and destroyed in reverse: the port closes before the device object goes.
  CVelbo device;
  device.m_bLog = options.log;
  if (!options.logFile.empty()) device.m_LogFile = options.logFile;
  device.m_pObserver = options.trace;
  CMiniCom com;
  std::string number;
  bool identified = false;

  if (LinkCheckTrace* trace = options.trace) {
    com.SetMonitor([trace](bool tx, const std::uint8_t* bytes, std::uint32_t count) {
      trace->OnFrame(tx, bytes, count);
    });
  }

  bool opened = false;
  if (open) {
    try {
      device.SetPort(&com);
      open(com);
      opened = true;
    } catch (...) {
      ReportCaught(options.trace);
    }
  }

  if (!opened) {
    outcome.kind = LinkCheckOutcome::OpenFailed;
    outcome.text = kOpenFailedText.str();
  } else {
    int baud = kFirstBaud;
    identified = TryIdentify(device, baud, number, options.trace);
    if (!identified) {
      baud = kSecondBaud;
      identified = TryIdentify(device, baud, number, options.trace);
    }
    if (identified) {
      outcome.kind = LinkCheckOutcome::Identified;
      outcome.text = ResultText(number, device.m_Version);
      outcome.caption = kIdentifiedCaption.str();
      outcome.number = number;
      outcome.tableVersion = device.m_Version;
      outcome.versionText = VersionText(device.m_Version);
      outcome.baud = baud;
    } else {
      outcome.kind = LinkCheckOutcome::LinkFailed;
      outcome.text = kLinkFailedText.str();
    }
  }

  // The port stays open while the outcome is on screen.
  if (present) present(outcome);
  return outcome;
}

}  // namespace

bool TryIdentify(CVelbo& device, int baud, std::string& number, LinkCheckTrace* trace) {
  try {
    device.SetupPort(baud);
    device.m_Version = device.DetectVersion(kStrictDetection);
    number = device.GetKKMNum();
    return true;
  } catch (...) {
    ReportCaught(trace);
    return false;
  }
}

LinkCheckOutcome RunLinkCheck(int port, const LinkCheckPresenter& present,
                              const LinkCheckOptions& options) {
  // Only 0..255 name a port; anything else would open another port under this number's name.
  if (port < 0 || port > 255) {
    if (options.trace)
      options.trace->OnError("LinkCheck", 0,
                             "port number " + std::to_string(port) + " is outside 0..255");
    return Run("COM" + std::to_string(port), nullptr, present, options);
  }
  const auto number = static_cast<std::uint8_t>(port);
  return Run(CMiniCom::DeviceName(number), [number](CMiniCom& com) { com.Open(number); }, present,
             options);
}

LinkCheckOutcome RunLinkCheck(const std::string& deviceName, const LinkCheckPresenter& present,
                              const LinkCheckOptions& options) {
  return Run(deviceName, [&deviceName](CMiniCom& com) { com.OpenName(deviceName); }, present,
             options);
}
