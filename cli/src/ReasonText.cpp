/*
 * Turns the result of a connection check into sentences in the user's language. ReasonLines
 * gathers them: first the lines that fit the outcome's kind, then the diagnosis. DiagnosisText
 * builds that diagnosis from one main sentence, what each attempt showed where the attempts
 * differ, and the line errors the driver counted. DiagnosisShort makes its own, shorter choice
 * from the same diagnosis code, so a new code needs a case in both switches and in the one for
 * single attempts. Nothing here keeps state between calls.
 */
#include "ReasonText.h"

#include <cstdio>
#include <utility>

#include "Messages.h"
#include "PortKind.h"
#include "winapi.h"

namespace {

// One driver error bit and its name. The name is only marked for translation here, since the table
// is a compile-time constant; LineErrorNames translates it when it is used.
struct LineErrorName {
  std::uint32_t flag;
  const char* name;
};
// The order here is the order in which the names are listed.
constexpr LineErrorName kLineErrors[] = {{CE_BREAK, N_("break")},
                                         {CE_FRAME, N_("framing")},
                                         {CE_RXPARITY, N_("parity")},
                                         {CE_OVERRUN, N_("overrun")},
                                         {CE_RXOVER, N_("input buffer overrun")}};

// The bytes of an unknown firmware version, "0xFF 0xFF", where its number does not show them as
// they came: the number is 100 times the first byte plus the second, so a second byte of 100 or
// more, or a reply of another length, reads as some other version. "" where it shows them.
std::string FirmwareBytesNotShown(const LinkDiagnosis& d) {
  const std::vector<std::uint8_t>& bytes = d.firmwareBytes;
  // Two bytes of 2 and 7 make 207, from which both can be read back, so nothing need be added.
  // Bytes 2 and 100 make 300, the same as 3 and 0, so those are spelled out. With no bytes at all
  // the loop below adds nothing and the result is empty too.
  if (bytes.size() == 2 && bytes[1] < 100) return std::string();
  std::string text;
  for (const std::uint8_t b : bytes) {
    // The longest piece, a blank and four characters such as 0xFF, takes 5 characters and the
    // closing zero, so 8 bytes are enough.
    char hex[8];
    std::snprintf(hex, sizeof hex, "%s0x%02X", text.empty() ? "" : " ", static_cast<unsigned>(b));
    text += hex;
  }
  return text;
}

// What a port that is no serial port is: the device the name led to.
std::string WhatPortIs(const LinkCheckOutcome& outcome) {
  return PortKindWords(outcome.device.empty() ? outcome.port : outcome.device);
}

// What to make of the link, whatever speed showed it.
std::string Guess(const LinkCheckOutcome& outcome) {
  const LinkDiagnosis& d = outcome.diagnosis;
  // None leaves the switch and gives the empty string, by which DiagnosisText knows that there is
  // nothing to say.
  switch (d.code) {
    case DiagnosisCode::Echo:
      return tr(
          "the port sends back what the PC sends: a loopback plug, or a cable or adapter "
          "that joins lines 2 and 3");
    case DiagnosisCode::Silent:
      return tr(
          "nothing came back at either speed: is the register on and connected to this port "
          "(velbo7t-check --scan finds it on another), and is the cable straight (2-2, 3-3, "
          "5-5)? A null-modem cable, which crosses 2 and 3, is silent too");
    case DiagnosisCode::Noise:
      return tr(
          "bytes came, but never shaped as this register's frames: another device on this "
          "port, or a register set to a speed other than 9600 or 57600 baud");
    case DiagnosisCode::CutShort:
      return tr(
          "a reply began and stopped: a loose connector, interference, or a cable longer "
          "than the 6 m the register allows");
    case DiagnosisCode::NotThisRegister:
      return tr(
          "well-formed frames came that are not this register's answers (another command "
          "or net number): another device of the same kind of protocol is on this port");
    case DiagnosisCode::UnknownFirmware: {
      // Two whole sentences rather than one with an optional part, so that a translation can place
      // the bytes where its grammar wants them.
      const std::string bytes = FirmwareBytesNotShown(d);
      if (bytes.empty())
        return Fill(tr("the register gave firmware version {1}, which this tool does not know: "
                       "its KKM number was read as for the oldest kind (table version 300)"),
                    {VersionText(d.firmware)});
      return Fill(tr("the register gave firmware version {1} (bytes {2}), which this tool does "
                     "not know: its KKM number was read as for the oldest kind (table version "
                     "300)"),
                  {VersionText(d.firmware), bytes});
    }
    case DiagnosisCode::Gone:
      return tr(
          "the device went away during the check (unplugged, or the adapter reset): "
          "connect it again and check once more");
    case DiagnosisCode::DeviceServer:
      return tr(
          "the device server gave the reason above: see to the server's port (RFC 2217 "
          "enabled, no other client on it) and the network to it");
    case DiagnosisCode::NotSerial:
      return Fill(tr("{1} is not a serial port: {2}; velbo7t-check --list shows the serial ports"),
                  {ShownText(outcome.port), WhatPortIs(outcome)});
    case DiagnosisCode::Other:
      return tr("the reasons above say what the check met");
    case DiagnosisCode::None:
      break;
  }
  return std::string();
}

// What one attempt showed at the speed {1}, in a few words: each a whole sentence, so that a
// language may put the speed where its words want it.
const char* Showed(DiagnosisCode code) {
  // The text comes back untranslated and with {1} still in it: the caller passes it through tr
  // first and fills in the speed afterwards, because the translation belongs to the unfilled text.
  switch (code) {
    case DiagnosisCode::Echo:
      return N_("at {1} baud its own request came back");
    case DiagnosisCode::Silent:
      return N_("at {1} baud nothing came");
    case DiagnosisCode::Noise:
      return N_("at {1} baud bytes came that are no frame");
    case DiagnosisCode::CutShort:
      return N_("at {1} baud a reply was cut short");
    case DiagnosisCode::NotThisRegister:
      return N_("at {1} baud another device's frames came");
    case DiagnosisCode::UnknownFirmware:
      return N_("at {1} baud an unknown firmware version came");
    case DiagnosisCode::Gone:
      return N_("at {1} baud the device went away");
    case DiagnosisCode::DeviceServer:
      return N_("at {1} baud the device server gave a reason");
    case DiagnosisCode::NotSerial:
      return N_("at {1} baud the port took no serial settings");
    case DiagnosisCode::Other:
    case DiagnosisCode::None:
      break;
  }
  return N_("at {1} baud another error");
}

}  // namespace

// Walks the table rather than the bits, so a bit without an entry is left out; if no bit has one,
// the result is empty.
std::string LineErrorNames(std::uint32_t errors) {
  std::string names;
  for (const LineErrorName& error : kLineErrors)
    if (errors & error.flag) names += (names.empty() ? "" : ", ") + std::string(tr(error.name));
  return names;
}

std::string DiagnosisText(const LinkCheckOutcome& outcome) {
  const LinkDiagnosis& d = outcome.diagnosis;
  std::string text = Guess(outcome);
  // Without a main sentence there is nothing to attach details to, so line errors alone yield no
  // text.
  if (text.empty()) return text;
  if (d.attemptsDiffer) {
    // A sound guess first, then what each speed showed, which it rests on.
    std::string each;
    // Silence at 9600 and stray bytes at 57600 give "at 9600 baud nothing came; at 57600 baud
    // bytes came that are no frame", which then goes in brackets after the main sentence.
    for (const LinkAttempt& attempt : outcome.attempts)
      each += (each.empty() ? "" : "; ") +
              Fill(tr(Showed(attempt.finding.code)), {std::to_string(attempt.baud)});
    text += Fill(tr(" ({1})"), {each});
  }
  if (d.lineErrors != 0)
    text += Fill(tr("; the driver counted line errors: {1}"), {LineErrorNames(d.lineErrors)});
  return text;
}

std::string DiagnosisShort(const LinkCheckOutcome& outcome) {
  const LinkDiagnosis& d = outcome.diagnosis;
  std::string words;
  // None, DeviceServer and Other return from inside the switch, so they get no line errors; the
  // codes that break go on to have them added in brackets.
  switch (d.code) {
    case DiagnosisCode::None:
      return words;
    case DiagnosisCode::Echo:
      words = tr("echo: a loopback, or lines 2 and 3 joined");
      break;
    case DiagnosisCode::Silent:
      words = tr("silent: no answer at 9600 or 57600 baud");
      break;
    case DiagnosisCode::Noise:
      words = tr("noise: no frames of this register");
      break;
    case DiagnosisCode::CutShort:
      words = tr("cut short: a reply began and stopped");
      break;
    case DiagnosisCode::NotThisRegister:
      words = tr("not this register: another device's frames");
      break;
    case DiagnosisCode::UnknownFirmware: {
      const std::string bytes = FirmwareBytesNotShown(d);
      words = bytes.empty()
                  ? Fill(tr("unknown firmware {1}"), {VersionText(d.firmware)})
                  : Fill(tr("unknown firmware {1} (bytes {2})"), {VersionText(d.firmware), bytes});
      break;
    }
    case DiagnosisCode::Gone:
      words = tr("gone: the device went away");
      break;
    case DiagnosisCode::NotSerial:
      words = Fill(tr("not a serial port: {1}"), {WhatPortIs(outcome)});
      break;
    case DiagnosisCode::DeviceServer:
    case DiagnosisCode::Other:
      return words;  // the reason itself says it best
  }
  if (d.lineErrors != 0) words += Fill(tr(" ({1})"), {LineErrorNames(d.lineErrors)});
  return words;
}

std::string OpenFailureText(const LinkCheckOutcome& outcome) {
  // The program's own words come first and go through Say; the system's message is passed on as it
  // is, and is empty if the outcome has none.
  if (!outcome.openReason.empty()) return Say(outcome.openReason);
  return outcome.systemMessage;
}

std::string FailureText(const FailureWords& why) {
  const std::string said = Say(why.words);
  if (why.systemText.empty()) return said;
  return said + " (" + why.systemText + ")";
}

std::vector<std::string> ReasonLines(const ScanRow& row) {
  const LinkCheckOutcome& outcome = row.outcome;
  std::vector<std::string> lines;
  switch (outcome.kind) {
    case LinkCheckOutcome::OpenFailed:
      lines.push_back(ShownText(outcome.device) + ": " + OpenFailureText(outcome));
      for (const std::string& hint : row.hints) lines.push_back(Fill(tr("hint: {1}"), {hint}));
      break;
    case LinkCheckOutcome::LinkFailed:
      for (const LinkAttempt& attempt : outcome.attempts)
        lines.push_back(
            Fill(tr("at {1} baud: {2}"), {std::to_string(attempt.baud), FailureText(attempt.why)}));
      break;
    case LinkCheckOutcome::Identified:
      // An identification adds a line only if its version was assumed, so a plain one without a
      // diagnosis leaves the list empty.
      if (outcome.versionAssumed)
        lines.push_back(Fill(tr("version {1} is assumed: the version query met {2}"),
                             {outcome.versionText, FailureText(outcome.versionWhy)}));
      break;
  }
  // Done for each kind, after its own lines; an empty diagnosis adds no line.
  const std::string diagnosis = DiagnosisText(outcome);
  if (!diagnosis.empty()) lines.push_back(Fill(tr("diagnosis: {1}"), {diagnosis}));
  return lines;
}
