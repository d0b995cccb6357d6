#include "JsonOutput.h"

#include "Encoding.h"

namespace {

const char kHex[] = "0123456789abcdef";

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
  std::string out;
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
  }
  return out;
}

std::string Field(const char* name, const std::string& jsonValue) {
  return std::string(",\"") + name + "\":" + jsonValue;
}

}  // namespace

std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      out += "\\u00";
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string OutcomeJson(const LinkCheckOutcome& outcome) {
  // The port name is what the user typed or the system's path: taken as it stands.
  std::string json = std::string("{\"outcome\":\"") + OutcomeName(outcome.kind) + "\"";
  json += Field("port", JsonString(outcome.port));
  json += Field("message", JsonString(FromCp1251(outcome.text, TextEncoding::Utf8)));
  if (outcome.kind == LinkCheckOutcome::Identified) {
    json += Field("kkm_number", JsonString(FromCp1251(outcome.number, TextEncoding::Utf8)));
    json += Field("kkm_number_hex", "\"" + Hex(outcome.number) + "\"");
    json += Field("table_version", std::to_string(outcome.tableVersion));
    json += Field("version", JsonString(outcome.versionText));
    json += Field("baud", std::to_string(outcome.baud));
  }
  return json + "}";
}
