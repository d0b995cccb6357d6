/*
 * Builds the simulator's settings from its command line. ParseOptions walks the arguments once,
 * handing lists, numbers, bytes and faults to small helpers that check them, and whatever is
 * malformed ends in Bad, which throws with a message naming the option. Only after the walk does
 * it settle the table version and place the KKM number, because both depend on options that may
 * come in any order.
 */
#include "Options.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <stdexcept>

namespace simapp {

namespace {

using sim::Fault;
using sim::FaultSpec;

// Being noreturn, it lets callers such as FaultKind end on it without returning a value.
[[noreturn]] void Bad(const std::string& what) { throw std::invalid_argument(what); }

// Empty parts are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty part. A
// list of numbers with a stray comma is therefore refused by Number instead of being quietly
// shortened.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  for (;;) {
    const auto end = text.find(separator, start);
    // For the last part `end` is npos, and substr cuts the oversized length at the end of the
    // text.
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// Not the programs' decimal parser (text/), on purpose: command codes and bytes are written in hex,
// a fault's value also with C's prefixes (0xB5), and each number has a range of its own.
long long Number(const std::string& text, int base, long long low, long long high,
                 const std::string& what) {
  if (text.empty()) Bad(what + ": a number is missing");
  // strtoll sets errno on overflow but does not clear it on success, so an older error would make
  // a good number look bad.
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, base);
  // The whole text must be used up: "96x" stops at the x and is refused. The range is checked
  // before the callers cast to narrower types, so those casts lose nothing.
  if (errno != 0 || *end != '\0' || value < low || value > high) {
    Bad(what + ": bad number \"" + text + "\"");
  }
  return value;
}

std::vector<std::uint8_t> DecimalBytes(const std::string& text, const std::string& what) {
  std::vector<std::uint8_t> bytes;
  // An empty list is allowed and means no bytes; without this line Split would give one empty part
  // and Number would refuse it.
  if (text.empty()) return bytes;
  for (const std::string& part : Split(text, ',')) {
    bytes.push_back(static_cast<std::uint8_t>(Number(part, 10, 0, 255, what)));
  }
  return bytes;
}

std::vector<std::uint8_t> HexBytes(const std::string& text) {
  if (text.size() % 2 != 0) Bad("--kkm-hex: an odd number of hex digits");
  std::vector<std::uint8_t> bytes;
  for (std::string::size_type i = 0; i < text.size(); i += 2) {
    // Two digits make a byte, so "3132003334" gives 31 32 00 33 34; a zero byte inside the number
    // is kept.
    bytes.push_back(static_cast<std::uint8_t>(Number(text.substr(i, 2), 16, 0, 255, "--kkm-hex")));
  }
  return bytes;
}

Fault FaultKind(const std::string& name) {
  static const struct {
    const char* name;
    Fault kind;
  } kKinds[] = {
      {"silence", Fault::Silence},
      {"wrong-command", Fault::WrongCommand},
      {"bad-checksum", Fault::BadChecksum},
      {"bad-start", Fault::BadStart},
      {"oversize", Fault::Oversize},
      {"other-net", Fault::OtherNet},
      {"truncate", Fault::Truncate},
      {"junk", Fault::JunkBefore},
      {"gap", Fault::Gap},
      {"delay", Fault::Delay},
      {"trickle", Fault::Trickle},
  };
  for (const auto& entry : kKinds) {
    if (name == entry.name) return entry.kind;
  }
  Bad("--fault: unknown kind \"" + name + "\"");
}

// CMD:KIND[:ms=..,count=..,value=..,times=..]
void AddFault(sim::RegisterConfig& config, const std::string& text) {
  const std::vector<std::string> parts = Split(text, ':');
  // "34:silence" has two parts and "34:delay:ms=500" three; further colons are refused.
  if (parts.size() < 2 || parts.size() > 3) Bad("--fault: expected CMD:KIND[:key=value,...]");
  // Base 16 takes the prefix as optional, so "34" and "0x34" name the same command.
  const auto command = static_cast<std::uint8_t>(Number(parts[0], 16, 0, 255, "--fault command"));
  FaultSpec fault;
  fault.kind = FaultKind(parts[1]);
  // A trailing colon with nothing after it counts as no settings, leaving the defaults of
  // FaultSpec.
  if (parts.size() == 3 && !parts[2].empty()) {
    for (const std::string& setting : Split(parts[2], ',')) {
      const auto equals = setting.find('=');
      if (equals == std::string::npos) Bad("--fault: expected key=value, got \"" + setting + "\"");
      const std::string key = setting.substr(0, equals);
      const std::string value = setting.substr(equals + 1);
      if (key == "ms") {
        fault.ms = static_cast<int>(Number(value, 10, 0, 3600000, "--fault ms"));
      } else if (key == "count") {
        fault.count = static_cast<int>(Number(value, 10, 0, 65535, "--fault count"));
      } else if (key == "value") {
        // Base 0 lets the prefix choose: "0xB5" is 181, "181" is the same, and "010" is octal 8.
        fault.value = static_cast<int>(Number(value, 0, 0, 255, "--fault value"));
      } else if (key == "times") {
        // The lower bound is -1 here because that value stands for spoiling every reply.
        fault.times = static_cast<int>(Number(value, 10, -1, 1000000, "--fault times"));
      } else {
        Bad("--fault: unknown setting \"" + key + "\"");
      }
    }
  }
  // One fault is held per command, so a later --fault for the same command replaces the earlier
  // one.
  config.faults[command] = fault;
}

}  // namespace

// The first two bytes make the number: 3,4 gives 304 and so table 400, while 3,12 gives 312 and
// shares table 310. Fewer than two bytes give 300.
int TableVersionOf(const std::vector<std::uint8_t>& version) {
  if (version.size() < 2) return 300;
  int number = 100 * version[0] + version[1];
  // A third byte counts only when there are exactly three: 3.02 with a 0 is 3.03.
  if (version.size() == 3) number = (number == 302 && version[2] == 0) ? 303 : 0;
  switch (number) {
    case 211:
      return 301;
    case 302:
      return 302;
    case 303:
      return 303;
    case 304:
      return 400;
    case 310:
    case 312:
      return 310;
    default:
      return 300;
  }
}

// An option takes its value either as --net=5 or as --net 5. Parsing does not stop at --help, so a
// bad argument after it still throws.
Options ParseOptions(const std::vector<std::string>& args) {
  Options options;
  std::optional<int> tableVersion;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> inlineValue;
    // The cut is at the first equals sign, so --fault=34:delay:ms=500 keeps "ms=500" within its
    // value.
    const auto equals = name.find('=');
    if (name.rfind("--", 0) == 0 && equals != std::string::npos) {
      inlineValue = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    // Without an inline value this moves `i` on to the next argument, so a branch must call it
    // just once. The next argument is taken as it stands, even if it begins with dashes.
    auto value = [&]() -> std::string {
      if (inlineValue) return *inlineValue;
      if (i + 1 >= args.size()) Bad(name + ": a value is missing");
      return args[++i];
    };
    auto flag = [&]() {
      // Refuses --echo=1 and the like instead of ignoring the value.
      if (inlineValue) Bad(name + " takes no value");
    };

    if (name == "--help" || name == "-h") {
      flag();
      options.help = true;
    } else if (name == "--speeds") {
      // The given list replaces the default speeds, and a second --speeds replaces the first;
      // --noise-at adds to its set instead.
      options.config.speeds.clear();
      for (const std::string& part : Split(value(), ',')) {
        options.config.speeds.insert(static_cast<unsigned>(Number(part, 10, 1, 4000000, name)));
      }
    } else if (name == "--noise-at") {
      for (const std::string& part : Split(value(), ','))
        options.config.noiseSpeeds.insert(
            static_cast<unsigned>(Number(part, 10, 1, 4000000, name)));
    } else if (name == "--echo") {
      flag();
      options.config.echo = true;
    } else if (name == "--version") {
      options.config.version = DecimalBytes(value(), name);
    } else if (name == "--kkm") {
      // Held in a local because asking value() for begin and again for end would use up two
      // arguments.
      const std::string text = value();
      options.config.kkmNumber.assign(text.begin(), text.end());
    } else if (name == "--kkm-hex") {
      options.config.kkmNumber = HexBytes(value());
    } else if (name == "--table-version") {
      // Kept apart from the options until the end, so an explicit table version wins over the one
      // derived from --version, whichever comes first.
      tableVersion = static_cast<int>(Number(value(), 10, 0, 9999, name));
    } else if (name == "--net") {
      options.config.netNumber = static_cast<std::uint8_t>(Number(value(), 10, 0, 255, name));
    } else if (name == "--memory-reply-length") {
      options.config.memoryReplyLength = static_cast<int>(Number(value(), 10, 0, 65535, name));
    } else if (name == "--fault") {
      AddFault(options.config, value());
    } else if (name == "--pace") {
      flag();
      options.config.pace = true;
    } else if (name == "--link") {
      options.linkPath = value();
    } else if (name == "--log") {
      options.logPath = value();
    } else if (name == "--until-stdin-eof") {
      flag();
      options.untilStdinEof = true;
    } else {
      Bad("unknown option \"" + args[i] + "\"");
    }
  }
  // With version 3,2 and no --table-version this gives 302. It must precede PutKkmNumber, which
  // needs the final table version.
  options.tableVersion = tableVersion.value_or(TableVersionOf(options.config.version));
  // The number is kept where that generation keeps it; command 0x15 answers it all the same.
  sim::VirtualRegister::PutKkmNumber(options.config, options.tableVersion,
                                     options.config.kkmNumber);
  return options;
}

std::string UsageText() {
  return R"(Usage: velbo7t-sim [options]
A virtual Velbo-7T register on a pseudo-terminal. Prints the terminal's path as the first line,
then answers requests until SIGINT or SIGTERM (or until standard input closes).

  --speeds LIST            line speeds it answers at, e.g. 9600,57600 (default 9600)
  --noise-at LIST          line speeds at which its replies come garbled, never a frame
  --echo                   a loopback: sends back every byte it gets, at any speed
  --version LIST           data bytes of the version reply, decimal (default 3,2)
  --kkm TEXT               the KKM number (default 12345678)
  --kkm-hex HEX            the KKM number as hex bytes, e.g. 3132003334
  --table-version N        put the number in memory where generation N keeps it: 300, 301,
                           302, 303, 310, or 400 (by command only); by default the generation
                           the version stands for (3,2 gives 302, at address 6749)
  --net N                  net number in its replies (default 0)
  --memory-reply-length N  answer every memory read with N bytes
  --fault CMD:KIND[:ms=N,count=N,value=N,times=N]
                           spoil the replies to command CMD (hex, e.g. 0x34); KIND is one of
                           silence, wrong-command, bad-checksum, bad-start, oversize, other-net,
                           truncate, junk, gap, delay; times=-1 (default) spoils every reply
  --pace                   send at the wire's pace, 10 bit times a byte
  --link PATH              make PATH a symbolic link to the terminal while it runs
  --log FILE               one line per request: bytes, line speed, whether answered
  --until-stdin-eof        stop when standard input closes
  --help                   this text
)";
}

}  // namespace simapp
