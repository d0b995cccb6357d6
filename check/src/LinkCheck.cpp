#include <exception>
#include <functional>
#include <string>

#include "AttemptFailure.h"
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

// What one attempt came to beyond success: why it failed, or the version query's error when the
// version it found is an assumption.
struct AttemptReport {
  LinkAttempt failure;
  bool versionAssumed = false;
  FailureWords versionWhy;
  std::string versionError;
  bool unknownFirmware = false;  // the version assumed for a version number with no table
};

bool Attempt(CVelbo& device, int baud, std::string& number, LinkCheckTrace* trace,
             const RequestWatch& line, AttemptReport& report) {
  try {
    device.SetupPort(baud);
    device.m_Version = device.DetectVersion(kStrictDetection);
    if (device.m_VersionQueryError) {
      // Told now, while the line still shows what the version query met.
      report.versionAssumed = true;
      Report(trace, *device.m_VersionQueryError);
      const LinkAttempt query = Describe(*device.m_VersionQueryError, baud, line);
      report.versionWhy = query.why;
      report.versionError = query.error;
      report.unknownFirmware = query.finding.code == DiagnosisCode::UnknownFirmware;
    }
    number = device.GetKKMNum();
    return true;
  } catch (...) {
    // Every error of an attempt, exhausted memory included, is its outcome: a failed attempt
    // with its reason, and the next speed or the link failure after it.
    const CaughtError error = ClassifyCaught();
    Report(trace, error);
    report.failure = Describe(error, baud, line);
    return false;
  }
}

}  // namespace

LinkCheckOutcome RunLinkCheck(const PortToCheck& port, const LinkCheckPresenter& present,
                              const LinkCheckOptions& options) {
  LinkCheckOutcome outcome;
  outcome.port = port.name;
  outcome.device = port.device;
  if (options.trace && !port.note.empty()) options.trace->OnNote(port.note);

  // Made in this order and destroyed in reverse: the port closes before the device object goes.
  CVelbo device;
  device.m_bLog = options.log != nullptr;
  device.m_pLogSink = options.log;
  device.m_pObserver = options.trace;
  CMiniCom com;
  std::string number;
  bool identified = false;

  RequestWatch line;
  com.SetMonitor(
      [trace = options.trace, &line](bool tx, const std::uint8_t* bytes, std::uint32_t count) {
        line.Seen(tx, bytes, count);
        if (trace) trace->OnFrame(tx, bytes, count);
      });

  bool opened = false;
  if (port.open) {
    try {
      device.SetPort(&com);
      port.open(com, options.trace);
      opened = true;
    } catch (...) {
      // Any error of the open, exhausted memory included, is a port that did not open.
      const CaughtError error = ClassifyCaught();
      Report(options.trace, error);
      if (error.kind == CaughtError::Kind::MiniCom) {
        outcome.systemError = error.systemError;
        outcome.systemMessage =
            error.lineReason.empty() ? SystemMessage(error.systemError) : English(error.lineReason);
        outcome.openReason = error.lineReason;
        if (!error.lineReason.empty()) outcome.diagnosis.code = DiagnosisCode::DeviceServer;
      } else {
        const LinkAttempt described = Describe(error, 0, line);
        outcome.systemMessage = described.error;
        outcome.openReason = described.why.words;
      }
    }
  } else {
    if (options.trace) options.trace->OnError("LinkCheck", 0, port.refusalTrace);
    outcome.systemMessage = English(port.refusal);
    outcome.openReason = port.refusal;
  }

  if (!opened) {
    outcome.kind = LinkCheckOutcome::OpenFailed;
    outcome.text = kOpenFailedText.str();
  } else {
    AttemptReport report;
    int baud = kFirstBaud;
    std::uint32_t lineErrors = 0;
    com.LineErrors(lineErrors);  // what came before the check is not its own
    for (int speed : {kFirstBaud, kSecondBaud}) {
      baud = speed;
      report = AttemptReport{};
      identified = Attempt(device, baud, number, options.trace, line, report);
      const bool counted = com.LineErrors(lineErrors);
      if (options.trace && counted) options.trace->OnLineErrors(baud, lineErrors);
      if (identified) break;
      if (counted) AddLineErrors(report.failure.finding, lineErrors);
      outcome.attempts.push_back(report.failure);
    }
    if (identified) {
      outcome.kind = LinkCheckOutcome::Identified;
      outcome.text = ResultText(number, device.m_Version);
      outcome.caption = kIdentifiedCaption.str();
      outcome.number = number;
      outcome.tableVersion = device.m_Version;
      outcome.versionText = VersionText(device.m_Version);
      outcome.baud = baud;
      outcome.versionAssumed = report.versionAssumed;
      outcome.versionWhy = report.versionWhy;
      outcome.versionError = report.versionError;
      if (report.unknownFirmware) {
        outcome.diagnosis.code = DiagnosisCode::UnknownFirmware;
        outcome.diagnosis.firmware = device.m_Firmware;
        outcome.diagnosis.firmwareBytes = device.m_FirmwareBytes;
      }
    } else {
      outcome.kind = LinkCheckOutcome::LinkFailed;
      outcome.text = kLinkFailedText.str();
      std::vector<AttemptFinding> findings;
      for (const LinkAttempt& attempt : outcome.attempts) findings.push_back(attempt.finding);
      outcome.diagnosis = Diagnose(findings);
      // A register that gave a version with no table, and then failed: that version is the fact
      // to tell.
      if (outcome.diagnosis.code == DiagnosisCode::UnknownFirmware) {
        outcome.diagnosis.firmware = device.m_Firmware;
        outcome.diagnosis.firmwareBytes = device.m_FirmwareBytes;
      }
    }
  }

  // The port stays open while the outcome is on screen.
  if (present) present(outcome);
  return outcome;
}

bool TryIdentify(CVelbo& device, int baud, std::string& number, LinkCheckTrace* trace) {
  const RequestWatch line;
  AttemptReport report;
  return Attempt(device, baud, number, trace, line, report);
}

LinkCheckOutcome OpenFailedOutcome(const std::string& portName, const std::string& device,
                                   const Sentence& why) {
  LinkCheckOutcome outcome;
  outcome.kind = LinkCheckOutcome::OpenFailed;
  outcome.text = kOpenFailedText.str();
  outcome.port = portName;
  outcome.device = device;
  outcome.systemMessage = English(why);
  outcome.openReason = why;
  return outcome;
}

LinkCheckOutcome RunLinkCheck(int port, const LinkCheckPresenter& present,
                              const LinkCheckOptions& options) {
  return RunLinkCheck(NumberedPort(port), present, options);
}

LinkCheckOutcome RunLinkCheck(const std::string& deviceName, const LinkCheckPresenter& present,
                              const LinkCheckOptions& options) {
  return RunLinkCheck(NamedPort(deviceName), present, options);
}

LinkCheckOutcome RunLinkCheck(const std::string& name, std::unique_ptr<SerialLine> line,
                              const LinkCheckPresenter& present, const LinkCheckOptions& options) {
  return RunLinkCheck(OpenLinePort(name, std::move(line)), present, options);
}
