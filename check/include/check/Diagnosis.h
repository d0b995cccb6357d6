// What the line showed in a check that did not go as it should, and so what is likely wrong with
// the link. Made where the outcome is made, from what the check saw anyway (the bytes each way, the
// driver's line-error flags): no extra probing. No words here: a presenter says it in the user's
// language from the code and the facts.
#pragma once

#include <cstdint>
#include <vector>

enum class DiagnosisCode {
  None,             // nothing to tell: identified as usual, or a port that did not open
  Echo,             // what came back is the request just sent
  Silent,           // nothing came back
  Noise,            // bytes came, never shaped as this register's frames
  CutShort,         // a reply began and stopped
  NotThisRegister,  // well-formed frames that are not this register's answers
  UnknownFirmware,  // the register gave a version with no table
  Gone,             // the device went away during the check
  DeviceServer,     // a device server's own reason
  NotSerial,        // the port is no terminal at all (a file, a FIFO, /dev/null): no settings
  Other,            // something else (the reasons say what)
};

// The stable name scripts see: "echo", "silent", "noise", "cut_short", "not_serial", ...; "" for
// None.
const char* DiagnosisCodeName(DiagnosisCode code);

// What one failed attempt showed.
struct AttemptFinding {
  DiagnosisCode code = DiagnosisCode::Other;
  std::uint32_t received = 0;    // bytes that came back for the request that failed
  std::uint32_t lineErrors = 0;  // CE_BREAK, CE_FRAME, ... the driver counted during the attempt
};

struct LinkDiagnosis {
  DiagnosisCode code = DiagnosisCode::None;
  bool attemptsDiffer = false;   // the attempts showed different things (each attempt's finding)
  std::uint32_t lineErrors = 0;  // every attempt's together
  int firmware = 0;              // UnknownFirmware: the version number it gave (305 for 3.05)
  std::vector<std::uint8_t> firmwareBytes;  // UnknownFirmware: the bytes that number was read from
};

// One guess from every failed attempt's finding, in order: a port that is no serial port, the
// device gone, a device server's reason or an echo at any speed outweighs the rest; otherwise what
// the attempts agree on, or the most telling of what they showed (frames of another device, a reply
// cut short, noise, silence).
LinkDiagnosis Diagnose(const std::vector<AttemptFinding>& findings);
