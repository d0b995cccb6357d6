/*
 * Boils the findings of a check's failed attempts down to one diagnosis by a fixed ranking of
 * codes, and gives each code its name for scripts. Nothing here keeps state, so the same findings
 * give the same result in any order.
 */
#include "check/Diagnosis.h"

#include <algorithm>

namespace {

// The codes in the order of how much each tells about the link when the attempts differ.
constexpr DiagnosisCode kWeight[] = {
    DiagnosisCode::NotSerial,  // whatever else an attempt met, there is no line to speak of
    DiagnosisCode::Gone,
    DiagnosisCode::DeviceServer,
    DiagnosisCode::Echo,
    DiagnosisCode::NotThisRegister,
    DiagnosisCode::UnknownFirmware,
    DiagnosisCode::CutShort,
    DiagnosisCode::Noise,
    DiagnosisCode::Silent,
    DiagnosisCode::Other,
};

}  // namespace

const char* DiagnosisCodeName(DiagnosisCode code) {
  switch (code) {
    case DiagnosisCode::None:
      return "";
    case DiagnosisCode::Echo:
      return "echo";
    case DiagnosisCode::Silent:
      return "silent";
    case DiagnosisCode::Noise:
      return "noise";
    case DiagnosisCode::CutShort:
      return "cut_short";
    case DiagnosisCode::NotThisRegister:
      return "not_this_register";
    case DiagnosisCode::UnknownFirmware:
      return "unknown_firmware";
    case DiagnosisCode::Gone:
      return "gone";
    case DiagnosisCode::DeviceServer:
      return "device_server";
    case DiagnosisCode::NotSerial:
      return "not_serial";
    case DiagnosisCode::Other:
      break;
  }
  // Reached by Other and by any value outside the enum; with no default case, a compiler can warn
  // about a new code left unnamed.
  return "other";
}

LinkDiagnosis Diagnose(const std::vector<AttemptFinding>& findings) {
  LinkDiagnosis diagnosis;
  if (findings.empty()) return diagnosis;
  for (const AttemptFinding& finding : findings) {
    // These are bit flags, so OR gives their union, not a count.
    diagnosis.lineErrors |= finding.lineErrors;
    // Comparing with the first finding is enough: if none differs from it, all agree.
    diagnosis.attemptsDiffer = diagnosis.attemptsDiffer || finding.code != findings.front().code;
  }
  // The ranking decides, not the order of attempts: Silent at 9600 and CutShort at 57600 give
  // CutShort, with attemptsDiffer set. A code missing from kWeight is passed over.
  for (DiagnosisCode code : kWeight) {
    const bool seen = std::any_of(findings.begin(), findings.end(),
                                  [code](const AttemptFinding& f) { return f.code == code; });
    if (seen) {
      diagnosis.code = code;
      break;
    }
  }
  // The firmware fields are still empty; RunLinkCheck fills them from the device for
  // UnknownFirmware.
  return diagnosis;
}
