/*
 * Builds the client's COM-PORT-OPTION requests, reads the server's answers and puts both into
 * words for traces and messages. ParseComPortAnswer takes the server's offset off the command, so
 * a request and its answer carry the same number and share DescribeValue. Values are plain bytes
 * here: doubling 0xFF belongs to the Telnet encoder.
 */
#include "net/ComPortOption.h"

#include <cstdio>

namespace rfc2217 {

namespace {

ComPortRequest OneByte(std::uint8_t command, std::uint8_t value) { return {command, {value}}; }

std::string CommandName(std::uint8_t command) {
  switch (command) {
    case comport::kSignature:
      return "SIGNATURE";
    case comport::kSetBaudRate:
      return "SET-BAUDRATE";
    case comport::kSetDataSize:
      return "SET-DATASIZE";
    case comport::kSetParity:
      return "SET-PARITY";
    case comport::kSetStopSize:
      return "SET-STOPSIZE";
    case comport::kSetControl:
      return "SET-CONTROL";
    case comport::kNotifyLineState:
      return "NOTIFY-LINESTATE";
    case comport::kNotifyModemState:
      return "NOTIFY-MODEMSTATE";
    case 8:
      return "FLOWCONTROL-SUSPEND";
    case 9:
      return "FLOWCONTROL-RESUME";
    case 10:
      return "SET-LINESTATE-MASK";
    case 11:
      return "SET-MODEMSTATE-MASK";
    case comport::kPurgeData:
      return "PURGE-DATA";
    default:
      // An answer's command comes from the server, so a number without a name must still give
      // text.
      return "command " + std::to_string(command);
  }
}

std::string ControlName(std::uint8_t value) {
  static const char* const kNames[] = {
      "flow control?",
      "no flow control",
      "XON/XOFF flow control",
      "hardware flow control",
      "BREAK?",
      "BREAK on",
      "BREAK off",
      "DTR?",
      "DTR on",
      "DTR off",
      "RTS?",
      "RTS on",
      "RTS off",
  };
  // The table is indexed by the value itself, 0 to 12; from 13 on the number is given instead of
  // reading past its end.
  if (value < sizeof kNames / sizeof kNames[0]) return kNames[value];
  return std::to_string(value);
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  for (std::uint8_t b : bytes) {
    // A cell takes five characters and the ending NUL, as in " 0xFF", so eight bytes are enough.
    char cell[8];
    std::snprintf(cell, sizeof cell, " 0x%02X", b);
    text += cell;
  }
  return text;
}

std::string DescribeValue(std::uint8_t command, const std::vector<std::uint8_t>& value) {
  const std::string name = CommandName(command);
  if (command == comport::kSetBaudRate) {
    // A speed that is not four bytes long falls through to the hex form at the end, so a malformed
    // answer still shows what came.
    if (const auto baud = BaudOf(value)) return name + " " + std::to_string(*baud);
  } else if (command == comport::kSetControl && value.size() == 1) {
    return name + " " + ControlName(value[0]);
  } else if (command == comport::kSignature) {
    std::string text;
    // Bytes outside printable ASCII become dots, which keeps a server's signature on one line of
    // the trace.
    for (std::uint8_t b : value) text += (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '.';
    return name + " \"" + text + "\"";
  } else if (value.size() == 1 && command != comport::kNotifyLineState &&
             command != comport::kNotifyModemState) {  // those two are bit masks
    return name + " " + std::to_string(value[0]);
  }
  // Also reached by values of no bytes, which give the name alone, and by longer ones that have no
  // form of their own.
  return name + Hex(value);
}

}  // namespace

std::vector<std::uint8_t> ComPortRequest::Payload() const {
  std::vector<std::uint8_t> payload;
  payload.reserve(1 + value.size());
  payload.push_back(command);
  for (std::uint8_t b : value) payload.push_back(b);
  return payload;
}

ComPortRequest SetBaudRate(std::uint32_t baud) {
  // The speed goes highest byte first: 9600 is 0x2580, sent as 00 00 25 80. Each cast keeps only
  // the low eight bits of the shifted number.
  return {comport::kSetBaudRate,
          {static_cast<std::uint8_t>(baud >> 24), static_cast<std::uint8_t>(baud >> 16),
           static_cast<std::uint8_t>(baud >> 8), static_cast<std::uint8_t>(baud)}};
}
ComPortRequest SetDataSize(std::uint8_t bits) { return OneByte(comport::kSetDataSize, bits); }
ComPortRequest SetParity(std::uint8_t parity) { return OneByte(comport::kSetParity, parity); }
ComPortRequest SetStopSize(std::uint8_t stopBits) {
  return OneByte(comport::kSetStopSize, stopBits);
}
ComPortRequest SetControl(std::uint8_t control) { return OneByte(comport::kSetControl, control); }
ComPortRequest PurgeData(std::uint8_t which) { return OneByte(comport::kPurgeData, which); }

std::optional<ComPortAnswer> ParseComPortAnswer(const std::vector<std::uint8_t>& payload) {
  // The empty test must come first, since the next one reads the first byte. A command below the
  // offset is not in the server's numbering, so it gives no answer.
  if (payload.empty() || payload[0] < comport::kServerOffset) return std::nullopt;
  // A payload of the command alone is accepted and gives an empty value, so callers must check the
  // size before they index it.
  return ComPortAnswer{static_cast<std::uint8_t>(payload[0] - comport::kServerOffset),
                       std::vector<std::uint8_t>(payload.begin() + 1, payload.end())};
}

std::optional<std::uint32_t> BaudOf(const std::vector<std::uint8_t>& value) {
  if (value.size() != 4) return std::nullopt;
  // The bytes are widened before the shift: a plain byte would become a signed int, and 0x80 or
  // more shifted by 24 would not fit it. 00 00 25 80 gives 9600 again, the reverse of SetBaudRate.
  return static_cast<std::uint32_t>(value[0]) << 24 | static_cast<std::uint32_t>(value[1]) << 16 |
         static_cast<std::uint32_t>(value[2]) << 8 | value[3];
}

std::string DescribeRequest(const ComPortRequest& request) {
  return DescribeValue(request.command, request.value);
}

std::string DescribeAnswer(const ComPortAnswer& answer) {
  return DescribeValue(answer.command, answer.value);
}

}  // namespace rfc2217
