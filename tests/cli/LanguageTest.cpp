// velbo7t-check in the user's language: Russian under a Russian locale, as gettext's variables
// decide it, English otherwise; the specified texts the same bytes in both; the translations in
// the encoding the output asks for.
#include <gtest/gtest.h>
#include <locale.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "CheckProgram.h"
#include "Cp1251Reference.h"
#include "DiagnosisCases.h"
#include "EnvVar.h"
#include "Headlines.h"
#include "JsonLine.h"
#include "LoopbackListener.h"
#include "PtyLine.h"
#include "RegisterSetups.h"
#include "SysfsTree.h"
#include "TempDir.h"
#include "sim/VirtualRegister.h"

namespace {

const std::string kMissing = "/dev/velbo7t-no-such-port";
const std::string kFixture = std::string(VELBO_SYSFS_FIXTURES) + "/linux-6.5";

// gettext's variables, each set or left empty (which the C library takes as unset).
struct Locale {
  std::string language, lcAll, lcMessages, lang;
};

class InLocale {
 public:
  explicit InLocale(const Locale& l)
      : language_("LANGUAGE", l.language),
        all_("LC_ALL", l.lcAll),
        messages_("LC_MESSAGES", l.lcMessages),
        lang_("LANG", l.lang) {}

 private:
  ScopedEnv language_, all_, messages_, lang_;
};

const Locale kRussian{"", "", "", "ru_RU.UTF-8"};
const Locale kEnglish{"", "", "", "C.UTF-8"};

// The Latin words left in `text` once what may stand in any language is taken out: the texts
// quoted from outside (`quoted`: a port's maker, its driver), the program's name, options, paths
// and port names, and the words that are names (of signals, protocols, commands, formats).
std::set<std::string> EnglishWords(std::string text, const std::vector<std::string>& quoted = {}) {
  for (const std::string& q : quoted)
    for (std::size_t at; !q.empty() && (at = text.find(q)) != std::string::npos;)
      text.replace(at, q.size(), " ");
  static const std::regex names(
      R"(velbo7t-check|by-id|by-path|rfc2217://\S*|--?[a-z][a-z0-9-]*(=[a-z]+)?|/[^\s,;:()'"]*|\\\\\.\\COM\d+|COM\d+|COMn)");
  text = std::regex_replace(text, names, " ");
  static const std::set<std::string> allowed = {
      "JSON", "stdout", "stderr", "Linux", "RFC", "IPv4", "IPv6", "SIGINT", "SIGTERM", "SIGHUP",
      "Ctrl", "C", "utf", "cp1251", "root", "fuser", "ser2net", "telnet", "Telnet", "tcp",
      "rfc2217", "accepter", "POSIX", "Velbo", "T", "n", "udev", "ModemManager", "brltty", "gpsd",
      "getty",
      // the monitoring systems and the parts of theirs the help names
      "Zabbix", "Prometheus", "node_exporter", "textfile", "collector",
      // the diagnosis codes, the same in every language (as --json gives them)
      "echo", "silent", "noise", "cut_short", "not_this_register", "unknown_firmware", "gone",
      "device_server", "not_serial", "other"};
  static const std::regex word("[A-Za-z][A-Za-z0-9_]*");
  std::set<std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), word), end; it != end; ++it)
    if (allowed.count(it->str()) == 0) found.insert(it->str());
  return found;
}

// The system's own words for `error` as a Russian locale gives them (UTF-8), or "" when the
// system has no Russian locale.
std::string RussianSystemText(int error) {
  const locale_t russian = newlocale(LC_ALL_MASK, "ru_RU.UTF-8", static_cast<locale_t>(nullptr));
  if (russian == static_cast<locale_t>(nullptr)) return {};
  const std::string text = strerror_l(error, russian);
  freelocale(russian);
  return text;
}

bool HasCyrillic(const std::string& text) {
  return text.find('\xD0') != std::string::npos || text.find('\xD1') != std::string::npos;
}

// The width of a UTF-8 text in characters.
std::size_t Width(const std::string& text) {
  std::size_t width = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
  return width;
}

// Where `what` starts in `line`, in characters.
std::size_t ColumnOf(const std::string& line, const std::string& what) {
  const std::size_t at = line.find(what);
  return at == std::string::npos ? std::string::npos : Width(line.substr(0, at));
}

TEST(Language, HelpAndUsageErrorsAreRussianThrough) {
  const InLocale russian(kRussian);
  const ProgramRun help = RunCheckProgram({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.rfind("Использование: velbo7t-check", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("Код завершения: 0 касса опознана"), std::string::npos) << help.out;
  EXPECT_EQ(EnglishWords(help.out), std::set<std::string>{}) << help.out;

  for (const std::vector<std::string>& args : {std::vector<std::string>{"--bogus", "3"},
                                               {},
                                               {"3", "4"},
                                               {"--encoding", "koi8-r", "3"},
                                               {"--list", "3"},
                                               {"--demo", "--scan"},
                                               {"--log="}}) {
    const ProgramRun usage = RunCheckProgram(args);
    EXPECT_EQ(usage.exitCode, 64);
    EXPECT_EQ(usage.out, "");
    EXPECT_NE(usage.err.find("Использование: velbo7t-check"), std::string::npos) << usage.err;
    EXPECT_EQ(EnglishWords(usage.err, args), std::set<std::string>{}) << usage.err;
  }
}

// Every usage error in Russian, its first line whole (what the program found wrong, the values
// as given), then the usage; and a port number no port has, refused before anything opens.
TEST(Language, EveryUsageErrorIsRussian) {
  const InLocale russian(kRussian);
  const struct {
    std::vector<std::string> args;
    std::string said;  // the first line after "velbo7t-check: "
  } cases[] = {
      {{}, "не указан ПОРТ"},
      {{"--json"}, "не указан ПОРТ"},
      {{"3", "4"}, "указано больше одного ПОРТА"},
      {{"--bogus", "3"}, "неизвестный параметр '--bogus'"},
      {{"3", "--log"}, "для --log нужно указать имя файла"},
      {{"3", "--encoding"}, "для --encoding нужно указать utf-8 или cp1251"},
      {{"--encoding=koi8-r", "3"}, "неизвестная кодировка 'koi8-r' (utf-8 или cp1251)"},
      {{"--demo", "--list"}, "--demo, --list и --scan не сочетаются друг с другом"},
      {{"--list", "3"}, "--list не принимает ПОРТ"},
      {{"--list", "--trace"}, "с --list допустим только --json"},
      {{"--demo", "3"}, "--demo не принимает ПОРТ"},
      {{"--kkm", "30200001", "3"}, "--kkm используется только с --scan"},
      {{"--scan", "--kkm"}, "для --kkm нужно указать номер ККМ"},
      {{"--wait", "--scan"}, "--wait не сочетается с --demo, --list и --scan"},
      {{"--wait", "5", "3"}, "--wait не принимает ПОРТ"},
      {{"--wait=0"}, "--wait принимает число секунд от 1 до 1000000"},
      {{"rfc2217://host"},
       "rfc2217://host: не указан номер порта: нужна форма rfc2217://УЗЕЛ:ПОРТ"},
      {{"rfc2217://host:"},
       "rfc2217://host:: не указан номер порта: нужна форма rfc2217://УЗЕЛ:ПОРТ"},
      {{"rfc2217://[::1]"},
       "rfc2217://[::1]: после адреса не указан номер порта: нужна форма rfc2217://УЗЕЛ:ПОРТ"},
      {{"rfc2217://:4001"}, "rfc2217://:4001: не указан узел: нужна форма rfc2217://УЗЕЛ:ПОРТ"},
      {{"rfc2217://[::1:80"}, "rfc2217://[::1:80: у адреса IPv6 нет закрывающей скобки ]"},
      {{"rfc2217://[]:80"}, "rfc2217://[]:80: между [ и ] нет адреса IPv6"},
      {{"rfc2217://[1:2]:80"}, "rfc2217://[1:2]:80: между [ и ] стоит не адрес IPv6"},
      {{"rfc2217://user@host:80"},
       "rfc2217://user@host:80: имя пользователя указывать нельзя, только УЗЕЛ:ПОРТ"},
      {{"rfc2217://ho st:80"},
       "rfc2217://ho st:80: узел — не имя и не адрес IPv4 (адрес IPv6 пишется в квадратных "
       "скобках: rfc2217://[::1]:ПОРТ)"},
      {{"rfc2217://fe80::1:80"},
       "rfc2217://fe80::1:80: адрес IPv6 пишется в квадратных скобках: rfc2217://[::1]:ПОРТ"},
      {{"rfc2217://host:80/"},
       "rfc2217://host:80/: после номера порта ничего быть не должно (ни пути, ни параметров)"},
      {{"--scan", "rfc2217://host:0"}, "rfc2217://host:0: номер порта должен быть от 1 до 65535"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ProgramRun run = RunCheckProgram(c.args);
    EXPECT_EQ(run.exitCode, 64);
    EXPECT_EQ(run.FirstErrLine(), "velbo7t-check: " + c.said);
    EXPECT_NE(run.err.find("\nИспользование: velbo7t-check"), std::string::npos) << run.err;
    // What was given stands as given (an option's value too), but not a bare number: it would
    // take its digits out of the usage's words.
    std::vector<std::string> given;
    for (const std::string& arg : c.args) {
      if (arg.find_first_not_of("0123456789") == std::string::npos) continue;
      given.push_back(arg);
      if (arg.find('=') != std::string::npos) given.push_back(arg.substr(arg.find('=') + 1));
    }
    EXPECT_EQ(EnglishWords(run.err, given), std::set<std::string>{}) << run.err;
  }

  // A number no port has: nothing opened, the reason in Russian, in the check and in a scan's row.
  const ProgramRun number = RunCheckProgram({"300"});
  EXPECT_EQ(number.exitCode, 2);
  const std::string refused = "порта с таким номером нет (номера от 0 до 255)";
  EXPECT_NE(number.err.find("velbo7t-check: COM300: " + refused + "\n"), std::string::npos)
      << number.err;
  EXPECT_EQ(EnglishWords(number.err), std::set<std::string>{}) << number.err;
  const ProgramRun scan = RunCheckProgram({"--scan", "300"});
  EXPECT_NE(scan.out.find(refused), std::string::npos) << scan.out;
}

// A port that is not there: the specified headline as ever, then the port, the system's reason
// and the ports present, each in Russian.
TEST(Language, AFailedCheckSaysWhyInRussian) {
  const InLocale russian(kRussian);
  const ScopedEnv sysfs("VELBO7T_SYSFS", kFixture);
  const ProgramRun run = RunCheckProgram({kMissing});
  EXPECT_EQ(run.exitCode, 2);
  const std::vector<std::string> lines = Lines(run.err);
  ASSERT_GE(lines.size(), 4u) << run.err;
  EXPECT_EQ(lines[0], kOpenFailedHeadline);
  EXPECT_EQ(lines[1], "velbo7t-check: порт " + kMissing);
  EXPECT_EQ(lines[2], "velbo7t-check: " + kMissing + ": Нет такого файла или каталога");
  EXPECT_EQ(lines[3],
            "velbo7t-check: подсказка: имеющиеся порты: /dev/ttyACM0, /dev/ttyS0 (консоль), "
            "/dev/ttyUSB0 (velbo7t-check --list)");
  EXPECT_EQ(EnglishWords(run.err), std::set<std::string>{}) << run.err;
}

// Every line behaviour in Russian: the reasons of each attempt (the check's own sentences: no
// answer within so many ms, a reply cut short after so many bytes, a reply to another command),
// the diagnosis and the scan's row, with not one English word left; the JSON's code as in
// English.
class RussianDiagnosis : public ::testing::TestWithParam<DiagnosisCase> {};

TEST_P(RussianDiagnosis, ReasonsDiagnosisAndRowAreRussian) {
  const DiagnosisCase& c = GetParam();
  const InLocale russian(kRussian);
  sim::VirtualRegister reg(ScenarioRegister(c.scenario));
  const ProgramRun text = RunCheckProgram({reg.SlavePath()});
  EXPECT_EQ(text.exitCode, c.exitCode) << text.err;
  EXPECT_EQ(EnglishWords(text.err), std::set<std::string>{}) << text.err;
  if (c.exitCode != 0) {
    EXPECT_NE(text.err.find("на 9600 бод: "), std::string::npos) << text.err;
  }
  if (!c.code.empty()) {
    EXPECT_NE(text.err.find("диагноз: "), std::string::npos) << text.err;
  }

  const ProgramRun scan = RunCheckProgram({"--scan", reg.SlavePath()});
  EXPECT_EQ(EnglishWords(scan.out, {reg.SlavePath()}), std::set<std::string>{}) << scan.out;

  const nlohmann::json json =
      nlohmann::json::parse(RunCheckProgram({"--json", reg.SlavePath()}).out, nullptr, false);
  ASSERT_TRUE(json.is_object());
  if (c.code.empty())
    EXPECT_FALSE(json.contains("diagnosis")) << json;
  else
    EXPECT_EQ(json["diagnosis"]["code"], c.code) << json;
}

INSTANTIATE_TEST_SUITE_P(LineBehaviours, RussianDiagnosis, ::testing::ValuesIn(DiagnosisCases()),
                         [](const auto& param) { return param.param.scenario; });

// A PORT that is no terminal at all fails as a link does (the port opens, its settings do not
// take), with a diagnosis of its own: what the PORT is and where the serial ports are found. The
// same in the text, the JSON and the scan's row, in either language.
TEST(Language, APortThatIsNoSerialPortIsSaidToBeNone) {
  TempDir dir;
  std::ofstream(dir.File("velbo.txt")) << "not a port\n";
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0666), 0);
  std::filesystem::create_directory(dir.File("by-id"));
  const std::string link = dir.File("by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
  std::filesystem::create_symlink(dir.File("velbo.txt"), link);
  const struct {
    const char* what;
    std::string port;
    const char* english;  // what the port is
    const char* russian;
  } ports[] = {
      {"a regular file", dir.File("velbo.txt"), "a regular file", "обычный файл"},
      {"the null device", "/dev/null", "a device that is no terminal",
       "устройство, которое не является терминалом"},
      {"a FIFO", dir.File("fifo"), "a FIFO (a named pipe)", "именованный канал (FIFO)"},
      {"a by-id name that leads to a regular file", link, "a regular file", "обычный файл"},
  };
  const struct {
    Locale locale;
    const char* diagnosis;  // the line's start
    const char* sentence;   // {1} the port, {2} what it is
    const char* row;        // the scan's REASON, {1} what it is
  } languages[] = {
      {kEnglish, "velbo7t-check: diagnosis: ",
       "{1} is not a serial port: {2}; velbo7t-check --list shows the serial ports",
       "not a serial port: {1}"},
      {kRussian, "velbo7t-check: диагноз: ",
       "{1} — не последовательный порт: {2}; последовательные порты показывает velbo7t-check "
       "--list",
       "не последовательный порт: {1}"},
  };
  const auto fill = [](std::string text, const std::string& first, const std::string& second) {
    for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{1}", first},
                                      std::pair<std::string, std::string>{"{2}", second}})
      if (const std::size_t at = text.find(mark); at != std::string::npos)
        text.replace(at, mark.size(), value);
    return text;
  };
  for (const auto& language : languages) {
    const InLocale in(language.locale);
    for (const auto& p : ports) {
      SCOPED_TRACE(std::string(p.what) + ", " + language.diagnosis);
      const std::string kind = language.locale.lang == kRussian.lang ? p.russian : p.english;
      const std::string said = fill(language.sentence, p.port, kind);

      const ProgramRun text = RunCheckProgram({p.port});
      EXPECT_EQ(text.exitCode, 1) << text.err;
      const std::vector<std::string> lines = Lines(text.err);
      ASSERT_GE(lines.size(), 2u) << text.err;
      EXPECT_EQ(lines.front(), kLinkFailedHeadline);
      EXPECT_EQ(lines.back(), language.diagnosis + said) << text.err;

      const ProgramRun json = RunCheckProgram({"--json", p.port});
      EXPECT_EQ(json.exitCode, 1);
      const nlohmann::json object = nlohmann::json::parse(json.out, nullptr, false);
      ASSERT_TRUE(object.is_object()) << json.out;
      EXPECT_EQ(object["outcome"], "link_failed");
      EXPECT_EQ(object["diagnosis"], (nlohmann::json{{"code", "not_serial"}, {"text", said}}));

      const ProgramRun scan = RunCheckProgram({"--scan", p.port});
      EXPECT_EQ(scan.exitCode, 1);
      const std::vector<std::string> table = Lines(scan.out);
      ASSERT_EQ(table.size(), 2u) << scan.out;
      const std::string row = fill(language.row, kind, "");
      ASSERT_GE(table[1].size(), row.size()) << scan.out;
      EXPECT_EQ(table[1].substr(table[1].size() - row.size()), row) << scan.out;
    }
  }
}

// The reasons' counts take Russian's three forms: a reply cut after 1 and after 3 bytes.
TEST(Language, CutShortCountTakesItsForm) {
  const InLocale russian(kRussian);
  for (const auto& [scenario, words] : std::vector<std::pair<std::string, std::string>>{
           {"CutAfter1", "ответ оборвался после 1 байта"},
           {"CutAfter3", "ответ оборвался после 3 байт"}}) {
    sim::VirtualRegister reg(ScenarioRegister(scenario));
    const ProgramRun run = RunCheckProgram({reg.SlavePath()});
    EXPECT_NE(run.err.find(words), std::string::npos) << scenario << "\n" << run.err;
  }
}

// Sentences that carry another sentence read as whole Russian ones, end to end: an assumed
// version with what its query met, an unknown version with the bytes it came as, each speed's
// finding after the diagnosis.
TEST(Language, ComposedReasonsReadWhole) {
  const InLocale russian(kRussian);
  sim::RegisterConfig silentQuery = RegisterOf({3, 2}, 300, Bytes("30000300"));
  silentQuery.faults[0x34] = sim::FaultSpec{sim::Fault::Silence};
  const struct {
    std::string name;
    sim::RegisterConfig reg;
    std::vector<std::string> lines;  // every line on stderr, each a regular expression
  } cases[] = {
      {"silentQuery",
       silentQuery,
       {"velbo7t-check: версия 3 принята по умолчанию; запрос версии: нет ответа за \\d+ мс"}},
      {"unknownVersion",
       RegisterOf({255, 255}, 300, Bytes("30000300")),
       {"velbo7t-check: версия 3 принята по умолчанию; запрос версии: версия прошивки, для которой "
        "нет таблицы",
        "velbo7t-check: диагноз: касса сообщила версию прошивки 257\\.55 \\(байты 0xFF 0xFF\\), "
        "неизвестную этой программе: её номер ККМ прочитан так же, как у самых старых касс "
        "\\(версия таблиц 300\\)"}},
      {"SilentThenNoise",
       ScenarioRegister("SilentThenNoise"),
       {kLinkFailedHeadline, "velbo7t-check: порт .*",
        "velbo7t-check: на 9600 бод: нет ответа за \\d+ мс", "velbo7t-check: на 57600 бод: .*",
        "velbo7t-check: диагноз: байты пришли, но ни разу не сложились в кадры этой кассы: на этом "
        "порту другое устройство или касса настроена на скорость, отличную от 9600 и 57600 бод "
        "\\(на 9600 бод ничего не пришло; на 57600 бод пришли байты, не образующие кадра\\)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::VirtualRegister reg(c.reg);
    const ProgramRun run = RunCheckProgram({reg.SlavePath()});
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_EQ(lines.size(), c.lines.size()) << run.err;
    for (std::size_t i = 0; i < lines.size(); ++i)
      EXPECT_TRUE(std::regex_match(lines[i], std::regex(c.lines[i]))) << lines[i];
  }
}

// A device server's reasons in Russian, the system's words after them in the system's own: a
// port nobody listens on, and a server that takes the connection and never negotiates.
TEST(Language, DeviceServerReasonsAreRussian) {
  const InLocale russian(kRussian);
  std::uint16_t closedPort = 0;
  {
    const LoopbackListener gone(1);
    ASSERT_TRUE(gone.Listening());
    closedPort = gone.Port();
  }
  const LoopbackListener mute(4);
  ASSERT_TRUE(mute.Listening());
  const std::string refused = "127.0.0.1:" + std::to_string(closedPort);
  const std::string silent = "127.0.0.1:" + std::to_string(mute.Port());
  const struct {
    std::string url;
    std::string reason;  // the line after the port's
  } cases[] = {
      {"rfc2217://" + refused, "нет соединения с сервером последовательных портов по адресу " +
                                   refused + ": В соединении отказано"},
      {"rfc2217://" + silent,
       "сервер последовательных портов не ответил на согласование Telnet за "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const ProgramRun run = RunCheckProgram({c.url});
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_EQ(EnglishWords(run.err), std::set<std::string>{}) << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
  }
}

// JSON's rule: the fields for scripts stay English (attempts[].error), those for a person follow
// the language (diagnosis.text, hints); in both the system's words are what the system said, in
// its language, as valid UTF-8. The text output finds the same words.
TEST(Language, JsonAndTextCarryTheSystemsRussianWordsAlike) {
  const InLocale russian(kRussian);
  const std::string said = RussianSystemText(ENOTTY);
  ASSERT_TRUE(HasCyrillic(said)) << "no Russian system messages on this machine: " << said;

  // A device that takes no serial settings.
  const ProgramRun text = RunCheckProgram({"/dev/null"});
  EXPECT_EQ(text.exitCode, 1) << text.err;
  const ProgramRun json = RunCheckProgram({"--json", "/dev/null"});
  EXPECT_EQ(json.exitCode, 1) << json.err;
  const nlohmann::json object = nlohmann::json::parse(json.out, nullptr, false);
  ASSERT_TRUE(object.is_object()) << json.out;  // the parser takes valid UTF-8 only
  ASSERT_EQ(object["attempts"].size(), 2u) << object;
  for (const nlohmann::json& attempt : object["attempts"]) {
    EXPECT_EQ(attempt["error"], "the device takes no serial settings (" + said + ")") << attempt;
    const std::string line =
        "velbo7t-check: на " + std::to_string(attempt["baud"].get<int>()) + " бод: ";
    const std::size_t at = text.err.find(line);
    ASSERT_NE(at, std::string::npos) << text.err;
    EXPECT_NE(text.err.find("(" + said + ")\n", at), std::string::npos) << text.err;
  }
  const std::string diagnosis = object["diagnosis"]["text"];
  EXPECT_TRUE(HasCyrillic(diagnosis)) << diagnosis;
  EXPECT_NE(text.err.find("velbo7t-check: диагноз: " + diagnosis + "\n"), std::string::npos)
      << text.err;

  // A port that is not there: the system's words and the hints, alike in both.
  const ScopedEnv sysfs("VELBO7T_SYSFS", kFixture);
  const ProgramRun missingText = RunCheckProgram({kMissing});
  const nlohmann::json missing =
      nlohmann::json::parse(RunCheckProgram({"--json", kMissing}).out, nullptr, false);
  ASSERT_TRUE(missing.is_object());
  EXPECT_EQ(missing["system_message"], RussianSystemText(ENOENT));
  EXPECT_NE(missingText.err.find(kMissing + ": " + RussianSystemText(ENOENT) + "\n"),
            std::string::npos)
      << missingText.err;
  ASSERT_FALSE(missing["hints"].empty()) << missing;
  for (const nlohmann::json& hint : missing["hints"]) {
    EXPECT_TRUE(HasCyrillic(hint.get<std::string>())) << hint;
    EXPECT_NE(missingText.err.find("velbo7t-check: подсказка: " + hint.get<std::string>() + "\n"),
              std::string::npos)
        << missingText.err;
  }
}

// A usage error is written in the encoding --encoding names, wherever it stands among the
// options.
TEST(Language, AUsageErrorTakesTheEncodingAsked) {
  const InLocale russian(kRussian);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--encoding", "cp1251", "--bogus"},
        {"--bogus", "--encoding=cp1251"}}) {
    const ProgramRun run = RunCheckProgram(args);
    EXPECT_EQ(run.exitCode, 64);
    EXPECT_EQ(run.FirstErrLine(), Cp1251Of("velbo7t-check: неизвестный параметр '--bogus'"))
        << run.err;
  }
}

// A locale whose set is not UTF-8, made here: the output is in its set, every word of it (the
// register's, the program's and the system's).
class LocaleCharset : public ::testing::TestWithParam<const char*> {};

TEST_P(LocaleCharset, TheOutputIsInTheLocalesOwnSet) {
  const char* charset = GetParam();
  const std::string said = RussianSystemText(ENOTTY);
  ASSERT_TRUE(HasCyrillic(said)) << said;
  ProgramRun utf8;
  {
    const InLocale russian(kRussian);
    utf8 = RunCheckProgram({"/dev/null"});
  }
  ASSERT_NE(utf8.err.find(said), std::string::npos) << utf8.err;

  TempDir dir;
  const std::string name = std::string("ru_RU.") + charset;
  const ProgramRun made =
      RunProgram({"/usr/bin/localedef", "-i", "ru_RU", "-f", charset, dir.File(name)},
                 std::chrono::seconds(60));
  ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
  const ScopedEnv locales("LOCPATH", dir.Path());
  const InLocale own({"", "", "", name});
  const ProgramRun run = RunCheckProgram({"/dev/null"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(Lines(run.err).at(0), InCharset(kLinkFailedHeadline, charset)) << run.err;
  EXPECT_NE(run.err.find(InCharset(said, charset)), std::string::npos) << run.err;
  EXPECT_EQ(run.err, ShownInCharset(utf8.err, charset));
}

INSTANTIATE_TEST_SUITE_P(Language, LocaleCharset, ::testing::Values("CP1251", "KOI8-R"),
                         [](const auto& param) {
                           return std::string(param.param) == "CP1251" ? "Cp1251" : "Koi8R";
                         });

// The same in Windows-1251 when asked: the Russian texts of both kinds in the same bytes.
TEST(Language, TranslationsTakeTheEncodingAsked) {
  const InLocale russian(kRussian);
  const ScopedEnv sysfs("VELBO7T_SYSFS", kFixture);
  const ProgramRun run = RunCheckProgram({"--encoding", "cp1251", kMissing});
  const std::vector<std::string> lines = Lines(run.err);
  ASSERT_GE(lines.size(), 4u) << run.err;
  EXPECT_EQ(lines[0], Cp1251Of(kOpenFailedHeadline));
  EXPECT_EQ(lines[1], "velbo7t-check: " + Cp1251Of("порт ") + kMissing);
  EXPECT_EQ(lines[2],
            "velbo7t-check: " + kMissing + ": " + Cp1251Of("Нет такого файла или каталога"));
  EXPECT_EQ(lines[3].rfind("velbo7t-check: " + Cp1251Of("подсказка: имеющиеся порты: "), 0), 0u);
}

// The table's headings and words in Russian, its columns lined up in characters (a Cyrillic
// letter is two bytes of UTF-8).
TEST(Language, ScanTableIsRussianAndLinesUp) {
  const InLocale russian(kRussian);
  sim::VirtualRegister plain(PlainRegister());
  const ProgramRun run = RunCheckProgram({"--scan", plain.SlavePath(), kMissing});
  EXPECT_EQ(run.exitCode, 0);
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  const std::vector<std::string> headings = {"ПОРТ",   "ИТОГ",     "НОМЕР ККМ",
                                             "ВЕРСИЯ", "СКОРОСТЬ", "ПРИЧИНА"};
  const std::vector<std::vector<std::string>> rows = {
      {plain.SlavePath(), "опознана", "12345678", "3.02", "9600", "-"},
      {kMissing, "не открыт", "-", "-", "-", "Нет такого файла или каталога"}};
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::string& line = lines[r + 1];
    std::size_t from = 0;
    for (std::size_t c = 0; c < headings.size(); ++c) {
      const std::size_t column = ColumnOf(lines[0], headings[c]);
      ASSERT_NE(column, std::string::npos) << lines[0];
      const std::size_t at = line.find(rows[r][c], from);
      ASSERT_NE(at, std::string::npos) << line;
      EXPECT_EQ(Width(line.substr(0, at)), column)
          << "row " << r << " column " << c << ": " << line;
      from = at + rows[r][c].size();
    }
  }
  EXPECT_EQ(EnglishWords(run.out), std::set<std::string>{}) << run.out;
}

// --list's words; what the ports' hardware says stays as it is.
TEST(Language, ListIsRussian) {
  const InLocale russian(kRussian);
  const ScopedEnv sysfs("VELBO7T_SYSFS", kFixture);
  const ProgramRun run = RunCheckProgram({"--list"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(Lines(run.out),
            (std::vector<std::string>{"/dev/ttyACM0  cdc_acm  2341:0043  Arduino (www.arduino.cc)"
                                      "  Arduino Uno  серийный номер 75830303934351E0A1B2  в 1-2",
                                      "/dev/ttyS0  serial  консоль",
                                      "/dev/ttyUSB0  ftdi_sio  0403:6001  FTDI  FT232R USB UART"
                                      "  серийный номер A50285BI  в 1-1"}));
  EXPECT_EQ(EnglishWords(run.out, {"cdc_acm", "Arduino (www.arduino.cc)", "Arduino Uno", "serial",
                                   "ftdi_sio", "FTDI", "FT232R USB UART", "75830303934351E0A1B2",
                                   "A50285BI"}),
            std::set<std::string>{})
      << run.out;
}

// JSON's keys and codes stay English; its texts are Russian and UTF-8 whatever the terminal's
// encoding.
TEST(Language, JsonKeepsItsKeysAndCarriesRussianTexts) {
  const InLocale russian(kRussian);
  TempDir tree;
  AddAbsentPortAndConsole(tree.Path());
  ASSERT_FALSE(std::filesystem::exists("/dev/ttyUSB97"));
  ASSERT_FALSE(std::filesystem::exists("/dev/ttyUSB98"));
  const ScopedEnv sysfs("VELBO7T_SYSFS", tree.Path());
  const ProgramRun run = RunCheckProgram({"--scan", "--json", "--encoding", "cp1251"});
  const std::vector<std::string> rows = Lines(run.out);
  ASSERT_EQ(rows.size(), 2u) << run.out;
  const nlohmann::json missing = nlohmann::json::parse(rows[0]);
  EXPECT_EQ(missing["outcome"], "open_failed");
  EXPECT_EQ(missing["system_message"], "Нет такого файла или каталога");
  const nlohmann::json console = nlohmann::json::parse(rows[1]);
  EXPECT_EQ(console["outcome"], "skipped");
  EXPECT_EQ(console["reason"], "системная консоль (проверяется, только если указана)");
}

// Which language gettext's variables choose: LANGUAGE first (unless the messages' locale is C),
// then LC_ALL, LC_MESSAGES, LANG.
struct ChoiceCase {
  const char* name;
  Locale locale;
  bool russian;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class LanguageChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(LanguageChoice, FollowsGettextsOrder) {
  const InLocale locale(GetParam().locale);
  const ProgramRun run = RunCheckProgram({"--bogus"});
  EXPECT_EQ(run.exitCode, 64);
  const std::string expected = GetParam().russian ? "velbo7t-check: неизвестный параметр '--bogus'"
                                                  : "velbo7t-check: unknown option '--bogus'";
  EXPECT_EQ(run.FirstErrLine(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Language, LanguageChoice,
    ::testing::Values(ChoiceCase{"Lang", {"", "", "", "ru_RU.UTF-8"}, true},
                      ChoiceCase{"EnglishLang", {"", "", "", "C.UTF-8"}, false},
                      ChoiceCase{"NoneSet", {"", "", "", ""}, false},
                      ChoiceCase{"LcMessagesOverLang", {"", "", "ru_RU.UTF-8", "C.UTF-8"}, true},
                      ChoiceCase{"LcAllOverLcMessages", {"", "C.UTF-8", "ru_RU.UTF-8", ""}, false},
                      ChoiceCase{"LanguageFirst", {"en", "", "", "ru_RU.UTF-8"}, false},
                      ChoiceCase{"LanguageRussian", {"ru:en", "", "", "ru_RU.UTF-8"}, true},
                      ChoiceCase{"LanguageNotInTheCLocale", {"ru", "C", "", ""}, false},
                      ChoiceCase{"NoSuchLanguage", {"", "", "", "de_DE.UTF-8"}, false}),
    [](const ::testing::TestParamInfo<ChoiceCase>& row) { return row.param.name; });

// The scan's progress line counts ports with the plural form each language has.
struct PluralCase {
  Locale locale;
  std::size_t ports;
  const char* progress;
};

void PrintTo(const PluralCase& c, std::ostream* os) { *os << c.locale.lang << " " << c.ports; }

class ProgressPlural : public ::testing::TestWithParam<PluralCase> {};

TEST_P(ProgressPlural, TakesTheFormOfTheCount) {
  const PluralCase& c = GetParam();
  const InLocale locale(c.locale);
  std::vector<std::string> args = {"--scan"};
  for (std::size_t i = 0; i < c.ports; ++i) args.push_back(kMissing + std::to_string(i));
  const ProgramRun run = RunCheckProgramOnTerminal(args);
  EXPECT_NE(run.err.find(std::string("velbo7t-check: ") + c.progress), std::string::npos)
      << run.err;
}

INSTANTIATE_TEST_SUITE_P(Language, ProgressPlural,
                         ::testing::Values(PluralCase{kRussian, 1, "проверяется 1 порт, готово 0"},
                                           PluralCase{kRussian, 2, "проверяется 2 порта, готово 0"},
                                           PluralCase{kRussian, 4, "проверяется 4 порта, готово 0"},
                                           PluralCase{kRussian, 5,
                                                      "проверяется 5 портов, готово 0"},
                                           PluralCase{kRussian, 11, "проверяется 11 портов"},
                                           PluralCase{kRussian, 21, "проверяется 21 порт,"},
                                           PluralCase{kRussian, 22, "проверяется 22 порта,"},
                                           PluralCase{kEnglish, 1, "checking 1 port, 0 done"},
                                           PluralCase{kEnglish, 2, "checking 2 ports, 0 done"},
                                           PluralCase{kEnglish, 21, "checking 21 ports,"}));

}  // namespace
