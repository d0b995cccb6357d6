// The COM-PORT-OPTION's commands (RFC 2217) the client sends, and the server's answers: a request
// is a command code and its value; the server answers with the code plus 100 and the value it
// has set, which may differ from the one asked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rfc2217 {

namespace comport {
constexpr std::uint8_t kSignature = 0;
constexpr std::uint8_t kSetBaudRate = 1;
constexpr std::uint8_t kSetDataSize = 2;
constexpr std::uint8_t kSetParity = 3;
constexpr std::uint8_t kSetStopSize = 4;
constexpr std::uint8_t kSetControl = 5;
constexpr std::uint8_t kNotifyLineState = 6;
constexpr std::uint8_t kNotifyModemState = 7;
constexpr std::uint8_t kPurgeData = 12;
constexpr std::uint8_t kServerOffset = 100;  // an answer's code: the request's plus this

constexpr std::uint8_t kParityNone = 1;
constexpr std::uint8_t kStopOne = 1;
constexpr std::uint8_t kNoFlowControl = 1;
constexpr std::uint8_t kDtrOff = 9;
constexpr std::uint8_t kRtsOff = 12;
constexpr std::uint8_t kPurgeReceive = 1;   // the server's buffer of data from its line
constexpr std::uint8_t kPurgeTransmit = 2;  // the server's buffer of data for its line
constexpr std::uint8_t kPurgeBoth = 3;
}  // namespace comport

struct ComPortRequest {
  std::uint8_t command = 0;
  std::vector<std::uint8_t> value;  // as sent: the speed in four bytes, network order

  // The suboption's payload, without Telnet's doubling.
  std::vector<std::uint8_t> Payload() const;
};

ComPortRequest SetBaudRate(std::uint32_t baud);
ComPortRequest SetDataSize(std::uint8_t bits);
ComPortRequest SetParity(std::uint8_t parity);
ComPortRequest SetStopSize(std::uint8_t stopBits);
ComPortRequest SetControl(std::uint8_t control);
ComPortRequest PurgeData(std::uint8_t which);

struct ComPortAnswer {
  std::uint8_t command = 0;  // the request's code (the answer's less 100)
  std::vector<std::uint8_t> value;
};

// A COM-PORT-OPTION suboption's payload as the server's answer, or nothing when it is not one
// (a code below 100, or no code at all).
std::optional<ComPortAnswer> ParseComPortAnswer(const std::vector<std::uint8_t>& payload);
// The speed in a SET-BAUDRATE value, or nothing unless it has four bytes.
std::optional<std::uint32_t> BaudOf(const std::vector<std::uint8_t>& value);

// For the trace: "SET-BAUDRATE 57600", "SET-CONTROL DTR off", "NOTIFY-MODEMSTATE 0x30", "PURGE-DATA
// 3".
std::string DescribeRequest(const ComPortRequest& request);
std::string DescribeAnswer(const ComPortAnswer& answer);

}  // namespace rfc2217
