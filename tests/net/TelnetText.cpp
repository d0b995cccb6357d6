/*
 * Turns hex text into bytes and decoder output into lines, so that tests compare plain strings.
 * Decode feeds a fresh decoder, gathers data bytes until an event comes, and writes them out
 * before the event's line from EventText, which keeps the order of the wire.
 */
#include "TelnetText.h"

#include "HexText.h"
#include "net/TelnetCodes.h"

const char kNoDtr[] =
    "the device server did not answer SET-CONTROL DTR off (its port may have no modem lines); the "
    "check goes on";
const char kNoRts[] =
    "the device server did not answer SET-CONTROL RTS off (its port may have no modem lines); the "
    "check goes on";

// Digits are paired across blanks, so "F FFB" gives FF FB; a single digit left at the end adds
// nothing.
std::vector<std::uint8_t> Wire(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  std::string digits;
  for (char c : hex) {
    if (c == ' ') continue;
    digits += c;
    if (digits.size() == 2) {
      bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits, nullptr, 16)));
      digits.clear();
    }
  }
  return bytes;
}

std::string EventText(const rfc2217::TelnetEvent& event) {
  using Kind = rfc2217::TelnetEvent::Kind;
  switch (event.kind) {
    case Kind::Negotiation:
      return rfc2217::CommandName(event.code) + " " + rfc2217::OptionName(event.option);
    case Kind::Suboption:
      return "SB " + std::to_string(event.option) + ": " + Hex(event.payload);
    case Kind::SuboptionDropped:
      return "DROPPED " + std::to_string(event.option) + " (" + std::to_string(event.length) + ")";
    case Kind::Command:
      return rfc2217::CommandName(event.code);
  }
  return "?";
}

std::vector<std::string> Decode(const std::vector<std::uint8_t>& wire, bool binary,
                                std::size_t limit, bool runs) {
  rfc2217::TelnetDecoder decoder(limit);
  decoder.SetBinary(binary);
  std::vector<std::string> lines;
  std::vector<std::uint8_t> data;
  const auto flush = [&] {
    // Two events in a row get no empty data line between them.
    if (!data.empty()) lines.push_back("data: " + Hex(data));
    data.clear();
  };
  for (std::size_t i = 0; i < wire.size();) {
    // Without `runs` this is 0 and each byte goes through Feed. In "41 FF FB 00 42" the event
    // comes at 00, giving "data: 41", "WILL BINARY", "data: 42".
    const std::size_t run = runs ? decoder.DataRun(wire.data() + i, wire.size() - i) : 0;
    data.insert(data.end(), wire.begin() + i, wire.begin() + i + run);
    i += run;
    // A run can reach the end, and wire[i] would then lie outside the vector.
    if (i == wire.size()) break;
    if (const auto event = decoder.Feed(wire[i++], data)) {
      flush();
      lines.push_back(EventText(*event));
    }
  }
  flush();
  return lines;
}
