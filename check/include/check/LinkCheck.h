// The connection check: open the port, identify the register at 9600 baud, fall back to 57600 baud
// on the same open port, and hand the outcome to a presenter while the port is still open.
// No user interface here: the dialog and the command line are presenters.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "check/Diagnosis.h"
#include "check/PortToCheck.h"
#include "device/Velbo.h"
#include "serial/SerialLine.h"
#include "text/Sentence.h"

// Why something failed, in words a technician can act on: a sentence a presenter says in the
// user's language, and the system's own text for the error behind it where there is one.
struct FailureWords {
  Sentence words;
  std::string systemText;  // no line end; "" when there is none
};
// "words (system text)" in English.
std::string English(const FailureWords& why);

// An attempt at one line speed that failed, and why.
struct LinkAttempt {
  int baud = 0;
  FailureWords why;
  std::string error;              // `why` in English (ASCII but for a device server's own words)
  std::uint32_t systemError = 0;  // the system's error number behind it; 0 when there is none
  AttemptFinding finding;         // what the line showed, for the diagnosis
};

struct LinkCheckOutcome {
  enum Kind { OpenFailed, LinkFailed, Identified };

  Kind kind = OpenFailed;
  std::string text;                    // Windows-1251, what the user is shown
  std::optional<std::string> caption;  // Windows-1251; none: the application's title

  // What a presenter may show beyond the text (the command line's JSON).
  std::string port;         // the device name opened or tried
  std::string number;       // the KKM number, every byte kept (Identified only)
  int tableVersion = 0;     // Identified only
  std::string versionText;  // "3.02" and so on (Identified only)
  int baud = 0;             // the line speed of the attempt that succeeded (Identified only)

  // Why, for a technician; the dialog shows none of it.
  std::string device;             // the device the system was asked to open (/dev/ttyS2 for COM3)
  std::uint32_t systemError = 0;  // OpenFailed: the system's error number; 0 when there is none
  std::string systemMessage;      // OpenFailed: the system's text for it, or what kept the port
                                  // closed when the system was not asked; no line end
  // OpenFailed: why in words of ours (a device server's reason, a port that names no port, an
  // error that was not the system's), when the system's text is not all there is; systemMessage
  // is them in English.
  Sentence openReason;
  std::vector<LinkAttempt>
      attempts;                 // every attempt that failed, in order (LinkFailed, Identified)
  bool versionAssumed = false;  // Identified: table version 300 taken, the version query failed
  FailureWords versionWhy;      // what the version query met (versionAssumed only)
  std::string versionError;     // the same in English
  // What the line showed and so what is likely wrong: every LinkFailed outcome has one; an
  // Identified one only for a firmware version with no table; an OpenFailed one only for a
  // device server's reason.
  LinkDiagnosis diagnosis;
};

// Sees what a check does, for a technician's diagnostics. Frames come from the port's monitor.
class LinkCheckTrace : public CVelboObserver {
 public:
  virtual void OnFrame(bool tx, const std::uint8_t* bytes, std::uint32_t count) = 0;
  // An error the check caught and dropped: "EVelbo", "EMiniCom", "std::exception" or "unknown";
  // its text in UTF-8.
  virtual void OnError(const std::string& type, int code, const std::string& text) = 0;
  // What working out the port met before anything was tried (PortToCheck::note).
  virtual void OnNote(const std::string& text) { (void)text; }
  // The port opened without its lock file `file`, which could not be taken for the system error
  // `error` (Linux's UUCP lock files; never on Windows).
  virtual void OnNoLockFile(const std::string& file, std::uint32_t error) {
    (void)file;
    (void)error;
  }
  // The line errors the driver counted during one attempt (CE_BREAK, CE_FRAME, ...), told after
  // each attempt where the driver keeps such counts.
  virtual void OnLineErrors(int baud, std::uint32_t errors) {
    (void)baud;
    (void)errors;
  }
};

struct LinkCheckOptions {
  CVelboLogSink* log = nullptr;     // not owned; set: the device's event log is on, its lines there
  LinkCheckTrace* trace = nullptr;  // not owned
};

using LinkCheckPresenter = std::function<void(const LinkCheckOutcome&)>;

// The check on a port worked out beforehand; the outcome shows its name and device.
LinkCheckOutcome RunLinkCheck(const PortToCheck& port, const LinkCheckPresenter& present,
                              const LinkCheckOptions& options = {});
// Port n is COMn. A number outside 0..255 is OpenFailed and opens nothing.
LinkCheckOutcome RunLinkCheck(int port, const LinkCheckPresenter& present,
                              const LinkCheckOptions& options = {});
// The same check on a device opened by name (/dev/ttyUSB0, \\.\COM12).
LinkCheckOutcome RunLinkCheck(const std::string& deviceName, const LinkCheckPresenter& present,
                              const LinkCheckOptions& options = {});
// The same check on a line already open (one served in the same process), shown as `name`.
LinkCheckOutcome RunLinkCheck(const std::string& name, std::unique_ptr<SerialLine> line,
                              const LinkCheckPresenter& present,
                              const LinkCheckOptions& options = {});

// A port that did not open for a reason the system did not give (`why`), as the check shows one:
// for a caller that gave up on a check of its own.
LinkCheckOutcome OpenFailedOutcome(const std::string& portName, const std::string& device,
                                   const Sentence& why);

// One attempt at one line speed; `number` is untouched when it returns false.
bool TryIdentify(CVelbo& device, int baud, std::string& number, LinkCheckTrace* trace = nullptr);

// "3.02" for 302: the version scaled by 0.01 as the stream writes a double by default.
std::string VersionText(int tableVersion);
// "Номер ККМ <number>\nВерсия ККМ <version>", Windows-1251.
std::string ResultText(const std::string& number, int tableVersion);
// The text as a presenter shows it: every zero byte a blank, so nothing after it is cut off.
std::string ShownText(const std::string& text);
