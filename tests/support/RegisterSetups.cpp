/*
 * Makes simulator configurations in two ways: from option text, parsed by the simulator's own
 * parser, or field by field for one test. ScenarioRegister looks up a row and passes its options
 * to RegisterOfOptions; RegisterOf skips the parser.
 */
#include "RegisterSetups.h"

#include "Options.h"
#include "Scenarios.h"

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

sim::RegisterConfig RegisterOfOptions(const std::string& options) {
  return simapp::ParseOptions(WordsOf(options)).config;
}

sim::RegisterConfig ScenarioRegister(const std::string& name) {
  return RegisterOfOptions(ScenarioNamed(name).options);
}

sim::RegisterConfig RegisterOf(std::vector<std::uint8_t> version, int tableVersion,
                               const std::vector<std::uint8_t>& number, std::set<unsigned> speeds) {
  sim::RegisterConfig config;
  config.version = std::move(version);
  config.speeds = std::move(speeds);
  // 400 and above keep the number in kkmNumber itself; for a lower version, such as 302,
  // PutKkmNumber places it to suit that version.
  if (tableVersion >= 400) {
    config.kkmNumber = number;
  } else {
    // Something else behind the command, so a number read the wrong way shows.
    config.kkmNumber = Bytes("99999999");
    sim::VirtualRegister::PutKkmNumber(config, tableVersion, number);
  }
  return config;
}

sim::RegisterConfig PlainRegister() { return ScenarioRegister("Plain"); }
