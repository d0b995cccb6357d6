// The command line of velbo7t-check: arguments cut from the fuzzer's bytes at every zero byte.
// The parser must give either options or an error, and what the program would show of a port
// name on a terminal must hold no control character and be well-formed UTF-8.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Args.h"
#include "TerminalText.h"
#include "text/DecimalInt.h"

namespace {

bool WellFormedUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t n = b < 0x80   ? 1
                          : b < 0xC2 ? 0
                          : b < 0xE0 ? 2
                          : b < 0xF0 ? 3
                          : b < 0xF5 ? 4
                                     : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

void CheckShown(const std::string& text) {
  const std::string shown = Printable(text, true);
  for (unsigned char c : shown)
    if (c < 0x20 || c == 0x7F) __builtin_trap();
  if (!WellFormedUtf8(shown)) __builtin_trap();
  // Windows-1251 output: no control character either.
  for (unsigned char c : Printable(text, false))
    if (c < 0x20 || c == 0x7F) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(data[i]);
    }
  }
  const ParsedArgs parsed = ParseArgs(args);
  if (parsed.options.has_value() == !parsed.error.empty()) __builtin_trap();
  if (!parsed.options) return 0;
  const CliOptions& cli = *parsed.options;
  if (cli.action == CliOptions::Action::Check) {
    const PortToCheck& port = cli.port.port;
    const std::string& given = cli.port.given;
    // A number that fits is the digits as typed, signs and leading zeros allowed; 0..255 is the
    // port of that number, any other names no port and opens nothing.
    const std::optional<text::DecimalInt> number = text::ParseDecimalInt(given);
    if (number && !number->outOfRange) {
      const long long n = std::stoll(given);
      const bool inRange = n >= 0 && n <= 255;
      const std::string name = (inRange ? "\\\\.\\COM" : "COM") + std::to_string(n);
      if (port.name != name || static_cast<bool>(port.open) != inRange) __builtin_trap();
    }
    CheckShown(port.name);
    CheckShown(given);
  }
  if (cli.logFile) CheckShown(*cli.logFile);
  return 0;
}
