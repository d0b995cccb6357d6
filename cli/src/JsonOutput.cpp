#include "JsonOutput.h"

#include <optional>
#include <string>

#include "OpenHints.h"
#include "ReasonText.h"
#include "StableNames.h"
#include "text/Charset.h"

namespace {

using Json = nlohmann::ordered_json;

const char* OutcomeName(LinkCheckOutcome::Kind kind) {
  switch (kind) {
    case LinkCheckOutcome::Identified:
      return "identified";
    case LinkCheckOutcome::LinkFailed:
      return "link_failed";
    case LinkCheckOutcome::OpenFailed:
      break;
  }
  return "open_failed";
}

std::string Hex(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
  }
  return out;
}

// Whether the library would write `text` as it is: it refuses bytes that are not UTF-8.
bool IsUtf8(const std::string& text) {
  try {
    (void)Json(text).dump();
    return true;
  } catch (const Json::type_error&) {
    return false;
  }
}

// What the system reports is not always UTF-8: such bytes come out as U+FFFD, never raw; the
// name's own bytes are kept in port_hex, so that a script can still open it.
void AddPortHex(Json& object, const std::string& port) {
  if (!IsUtf8(port)) object["port_hex"] = Hex(port);
}

// Who holds a port, in an outcome and in --list alike.
// What keeps a busy port, as a check's row and --list give it: the process to name (pid, name),
// and a lock file that names no process (lock_file), either or both; nothing when neither is
// known.
std::optional<Json> BusyObject(const std::optional<win32posix::PortHolder>& holder,
                               const std::string& noProcessLock) {
  if (!holder && noProcessLock.empty()) return std::nullopt;
  Json busy = Json::object();
  if (holder) {
    busy["pid"] = holder->pid;
    busy["name"] = holder->name;
  }
  if (!noProcessLock.empty()) busy["lock_file"] = noProcessLock;
  return busy;
}

Json SkippedObject(const ScanRow& row) {
  Json object;
  object["outcome"] = "skipped";
  object["port"] = row.outcome.port;
  object["reason"] = row.skipped;
  AddPortHex(object, row.outcome.port);
  return object;
}

}  // namespace

Json OutcomeObject(const ScanRow& row) {
  if (!row.skipped.empty()) return SkippedObject(row);
  const LinkCheckOutcome& outcome = row.outcome;
  Json json;
  json["outcome"] = OutcomeName(outcome.kind);
  // The port name is what the user typed or the system's path: taken as it stands.
  json["port"] = outcome.port;
  // A stable name given (/dev/serial/by-id/…): the device node it led to.
  if (PortAndDevice(outcome.port, outcome.device) != outcome.port) json["device"] = outcome.device;
  // The register's specified texts come as Windows-1251; every other text is UTF-8 already.
  json["message"] = text::Cp1251ToUtf8(outcome.text);
  if (outcome.kind == LinkCheckOutcome::Identified) {
    json["kkm_number"] = text::Cp1251ToUtf8(outcome.number);
    json["kkm_number_hex"] = Hex(outcome.number);
    json["table_version"] = outcome.tableVersion;
    json["version"] = outcome.versionText;
    json["baud"] = outcome.baud;
  }
  if (outcome.kind == LinkCheckOutcome::OpenFailed) {
    json["system_error"] = outcome.systemError;
    json["system_message"] = outcome.systemMessage;
    json["hints"] = row.hints;
    if (row.busy)
      if (const auto busy = BusyObject(BusyHolder(row.busy),
                                       row.busy->lockOwner ? std::string() : row.busy->lockFile))
        json["busy"] = *busy;
  } else {
    Json attempts = Json::array();
    for (const LinkAttempt& attempt : outcome.attempts)
      attempts.push_back(Json{
          {"baud", attempt.baud}, {"error", attempt.error}, {"system_error", attempt.systemError}});
    json["attempts"] = std::move(attempts);
  }
  if (outcome.kind == LinkCheckOutcome::Identified) {
    json["version_assumed"] = outcome.versionAssumed;
    if (outcome.versionAssumed) json["version_error"] = outcome.versionError;
  }
  if (outcome.diagnosis.code != DiagnosisCode::None)
    json["diagnosis"] = {{"code", DiagnosisCodeName(outcome.diagnosis.code)},
                         {"text", DiagnosisText(outcome)}};
  AddPortHex(json, outcome.port);
  return json;
}

std::string OutcomeJson(const ScanRow& row) { return JsonText(OutcomeObject(row)); }

std::string NoNewPortJson(const std::string& message, long seconds) {
  Json object;
  object["outcome"] = "no_new_port";
  object["message"] = message;
  object["seconds"] = seconds;
  return JsonText(object);
}

std::string WentAwayJson(const std::string& port, const std::string& message,
                         const std::vector<std::string>& hints) {
  Json object;
  object["outcome"] = "went_away";
  object["port"] = port;
  object["message"] = message;
  object["hints"] = hints;
  AddPortHex(object, port);
  return JsonText(object);
}

std::string PortInfoJson(const PortInfo& info) {
  Json object;
  const std::pair<const char*, const std::string*> fields[] = {{"port", &info.port},
                                                               {"driver", &info.driver},
                                                               {"vid", &info.vid},
                                                               {"pid", &info.pid},
                                                               {"manufacturer", &info.manufacturer},
                                                               {"product", &info.product},
                                                               {"serial", &info.serial}};
  for (const auto& [name, value] : fields)
    if (!value->empty()) object[name] = *value;
  if (!info.location.empty()) object["location"] = info.location;
  if (!info.locationPaths.empty()) object["location_paths"] = info.locationPaths;
  if (!info.usbInterface.empty()) object["interface"] = std::stoi(info.usbInterface);
  if (!info.byId.empty()) object["by_id"] = info.byId;
  if (!info.byPath.empty()) object["by_path"] = info.byPath;
  if (const auto busy = BusyObject(info.busy, info.busyLock)) object["busy"] = *busy;
  if (info.console) object["console"] = true;
  AddPortHex(object, info.port);
  return JsonText(object);
}

std::string JsonText(const Json& object) {
  const std::string text = object.dump(-1, ' ', false, Json::error_handler_t::replace);
  // The dump holds valid UTF-8 only, so C2 80..C2 9F are always whole C1 characters.
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (lead == 0xC2 && next >= 0x80 && next <= 0x9F) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[next >> 4];
      out += kHex[next & 0x0F];
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}
