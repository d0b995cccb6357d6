// Protocol errors and the event log: exact texts and bytes, and a log that never gets in the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <regex>

#include "Cp1251Reference.h"
#include "TempDir.h"
#include "device/EventLog.h"
#include "device/Velbo.h"

namespace {

// The position is the error code, so the order is part of what is checked: entry 2 has to be the
// message of code 2. The texts are UTF-8 here and pass through Cp1251Of before any comparison,
// because ErrMsg holds Windows-1251 bytes.
const char* const kMessagesUtf8[8] = {
    "Операция выполнена успешно",
    "Ошибка открытия последовательного порта",
    "Ошибка интерфейса",
    "Ошибка инициализации последовательного порта",
    "Ошибка связана с сетевым номером устройства",
    "Ошибка в данных",
    "Некорректная денежная сумма",
    "Неизвестная версия ПО ККМ",
};

TEST(EVelbo, EveryCodeCarriesItsWindows1251MessageAndWhatGivesOnlyThat) {
  CVelbo device;
  for (int code = 0; code < 8; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(Cp1251Of(kMessagesUtf8[code]), std::string(ErrMsg[code]));
    EVelbo e(device, code, "some diagnostic");
    EXPECT_EQ(e.Code, code);
    EXPECT_EQ(e.Msg, Cp1251Of(kMessagesUtf8[code]));
    EXPECT_EQ(e.DbgMsg, "some diagnostic");
    EXPECT_EQ(e.Msg, std::string(e.what()));
  }
}

TEST(EVelbo, CodeOutsideTheTableGetsAnEmptyMessage) {
  CVelbo device;
  // -1 and 8 sit just outside the codes 0 to 7, where indexing the message table unchecked would
  // go wrong first. The code itself is still kept as given; only the message is empty.
  for (int code : {-1, 8, 1000}) {
    EVelbo e(device, code, "x");
    EXPECT_EQ(e.Code, code);
    EXPECT_EQ(e.Msg, "");
    EXPECT_STREQ(e.what(), "");
  }
}

TEST(EVelbo, TheCodesRaisedAreThoseOfTheirMessages) {
  const struct {
    std::int32_t named;
    // Written as a plain number, so that renumbering the constant fails here; ErrMsg[c.named]
    // alone would follow the constant to another message.
    std::int32_t published;
    const char* message;
  } codes[] = {
      {EVelbo::kInterface, 2, "Ошибка интерфейса"},
      {EVelbo::kNetNumber, 4, "Ошибка связана с сетевым номером устройства"},
      {EVelbo::kUnknownVersion, 7, "Неизвестная версия ПО ККМ"},
  };
  for (const auto& c : codes) {
    EXPECT_EQ(c.named, c.published);
    EXPECT_STREQ(ErrMsg[c.named], Cp1251Of(c.message).c_str());
  }
}

// A reason brings its code, so the specified message, and the words a technician is shown.
TEST(EVelbo, EachReasonIsRaisedWithItsCodeAndWords) {
  using Reason = EVelbo::Reason;
  const struct {
    Reason why;
    std::int32_t code;
    const char* words;  // null: only the diagnostic tells
  } reasons[] = {
      {Reason::NotAFrame, 2, "a reply that is not a frame"},
      {Reason::BadChecksum, 2, "a reply with a bad checksum"},
      {Reason::OtherNetNumber, 4, "a reply from another net number"},
      {Reason::OtherCommand, 2, "a reply to another command"},
      {Reason::ShortVersion, 2, "a version reply too short to hold a version"},
      {Reason::NoVersionTable, 7, "a firmware version with no table"},
      {Reason::NoAddress, 7, nullptr},
  };
  CVelbo device;
  for (const auto& r : reasons) {
    SCOPED_TRACE(r.code);
    const EVelbo e(device, r.why, "dbg");
    EXPECT_EQ(e.Why, r.why);
    EXPECT_EQ(e.Code, r.code);
    EXPECT_STREQ(e.what(), ErrMsg[r.code]);
    EXPECT_EQ(e.DbgMsg, "dbg");
    if (r.words) {
      EXPECT_STREQ(EVelbo::Words(r.why), r.words);
    } else {
      // Nothing to show is a null pointer, not an empty string, so a caller has to test the result
      // before printing it.
      EXPECT_EQ(EVelbo::Words(r.why), nullptr);
    }
  }
  // A bare code names no reason: its diagnostic is all there is.
  EXPECT_EQ(EVelbo(device, EVelbo::kInterface, "dbg").Why, Reason::Unclassified);
  EXPECT_EQ(EVelbo::Words(Reason::Unclassified), nullptr);
}

TEST(EVelbo, CarriesTheNetNumberAndCopiesWhole) {
  CVelbo device;
  device.m_NetNum = 255;
  EVelbo original(device, EVelbo::kNetNumber, "CVelbo::getPacket: ERROR m_NetNum");
  device.m_NetNum = 3;  // the error keeps the number of the moment it was raised
  EVelbo copy = original;
  EXPECT_EQ(copy.DevNum, 255);
  EXPECT_EQ(copy.Code, EVelbo::kNetNumber);
  EXPECT_EQ(copy.Msg, original.Msg);
  EXPECT_EQ(copy.DbgMsg, original.DbgMsg);
  EXPECT_STREQ(copy.what(), Cp1251Of("Ошибка связана с сетевым номером устройства").c_str());
  try {
    // Throwing copies the object once more, and the handler sees it only as std::exception: the
    // message must survive the copy and be reached through the virtual what().
    throw original;
  } catch (const std::exception& caught) {
    EXPECT_STREQ(caught.what(), original.Msg.c_str());
  }
}

TEST(EventLog, LineFormatHasNoLeadingZerosAndAddsNothingAfterTheText) {
  struct Case {
    int y, mo, d, h, mi, s;
    const char* prefix;
  };
  const Case cases[] = {
      {2007, 4, 7, 9, 5, 3, "2007:4:7 9:5:3 "},
      {2010, 12, 31, 23, 59, 59, "2010:12:31 23:59:59 "},
      {2026, 1, 1, 0, 0, 0, "2026:1:1 0:0:0 "},
  };
  for (const Case& c : cases) {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so the first case, 2007:4:7, is stored as
    // 107 and 3, and FormatLogLine has to undo both.
    t.tm_year = c.y - 1900;
    t.tm_mon = c.mo - 1;
    t.tm_mday = c.d;
    t.tm_hour = c.h;
    t.tm_min = c.mi;
    t.tm_sec = c.s;
    EXPECT_EQ(FormatLogLine(t, "text\n"), std::string(c.prefix) + "text\n");
  }
}

// Gives each test a fresh directory and a fresh device with its log still off. The device is not
// pointed at `path` here: a test that logs sets m_LogFile itself, since the default is a bare file
// name outside the temporary directory.
class EventLogFile : public ::testing::Test {
 protected:
  TempDir dir;
  CVelbo device;
  // Must stay below `dir`: members are initialised in the order they are declared, and this one
  // calls it.
  std::string path = dir.File("Velbo7T.log");
};

TEST_F(EventLogFile, OffByDefaultWritesNothing) {
  EXPECT_FALSE(device.m_bLog);
  EXPECT_EQ(device.m_LogFile, "Velbo7T.log");
  device.m_LogFile = path;
  // Constructing the error is enough to log it, with no throw needed, so this would create the
  // file if the switch were ignored.
  EVelbo e(device, 2, "CVelbo::getPacket: ERROR ks");
  EXPECT_EQ(e.Msg, Cp1251Of("Ошибка интерфейса"));
  EXPECT_FALSE(FileExists(path));
}

TEST_F(EventLogFile, RecordIsByteExactAndTimeStampedNow) {
  device.m_bLog = true;
  device.m_LogFile = path;
  const std::time_t before = std::time(nullptr);
  { EVelbo e(device, 2, "CVelbo::getPacket: ERROR ks"); }
  const std::time_t after = std::time(nullptr);

  const std::string line = ReadWholeFile(path);
  const std::string record = "DevNum=0, Code=2, Msg=" + Cp1251Of("Ошибка интерфейса") +
                             ", DbgMsg =CVelbo::getPacket: ERROR ks\n";
  // The matches point into `line`, which therefore has to stay alive and unchanged while they are
  // read.
  std::smatch m;
  ASSERT_TRUE(
      std::regex_match(line, m, std::regex(R"((\d+):(\d+):(\d+) (\d+):(\d+):(\d+) ([^]*))")))
      << line;
  EXPECT_EQ(m[7].str(), record);
  std::tm t{};
  t.tm_year = std::stoi(m[1]) - 1900;
  t.tm_mon = std::stoi(m[2]) - 1;
  t.tm_mday = std::stoi(m[3]);
  t.tm_hour = std::stoi(m[4]);
  t.tm_min = std::stoi(m[5]);
  t.tm_sec = std::stoi(m[6]);
  // Lets mktime work out whether summer time applies; the zero left by t{} would claim standard
  // time and could put the stamp an hour off.
  t.tm_isdst = -1;
  const std::time_t stamped = std::mktime(&t);
  // The stamp has whole seconds only, and one second of slack is allowed on each side: with both
  // readings at 100, 99 to 101 passes.
  EXPECT_GE(stamped, before - 1);
  EXPECT_LE(stamped, after + 1);
  for (int i = 1; i <= 6; ++i) {
    // A lone 0, as in the minutes of a full hour, is a proper value; only longer fields can have a
    // leading zero.
    if (m[i].length() > 1) {
      EXPECT_NE(m[i].str()[0], '0') << "leading zero in " << line;
    }
  }
}

TEST_F(EventLogFile, NetNumberIsWrittenAsDigitsAndLinesAppendInOrder) {
  {
    std::ofstream existing(path);
    // Shows that the log appends: opening it with truncation would lose this line.
    existing << "earlier\n";
  }
  device.m_bLog = true;
  device.m_LogFile = path;
  device.m_NetNum = 0;
  EVelbo first(device, 7, "TVelbo7T::GetAddr: unnone version");
  device.m_NetNum = 255;
  EVelbo second(device, 4, "CVelbo::getPacket: ERROR m_NetNum");

  const std::string all = ReadWholeFile(path);
  ASSERT_EQ(all.rfind("earlier\n", 0), 0u);
  // The leading space is the one that ends the time stamp. A net number written as a raw character
  // would be a zero byte here, and the search would find nothing.
  const auto firstAt = all.find(" DevNum=0, Code=7, Msg=");
  const auto secondAt = all.find(" DevNum=255, Code=4, Msg=");
  ASSERT_NE(firstAt, std::string::npos) << all;
  ASSERT_NE(secondAt, std::string::npos) << all;
  EXPECT_LT(firstAt, secondAt);
  // The earlier line and one for each of the two errors.
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 3);
}

TEST_F(EventLogFile, UnwritableOrEmptyFileNameLosesTheLineQuietly) {
  device.m_bLog = true;
  device.m_LogFile = "";
  EXPECT_NO_THROW({ EVelbo e(device, 2, "x"); });

  device.m_LogFile = dir.File("no/such/dir/Velbo7T.log");
  try {
    // The log is written while the thrown object is being built, so an exception from the logging
    // would leave in place of this error and miss the handler.
    throw EVelbo(device, EVelbo::kInterface, "CVelbo::getPacket: ERROR ks");
  } catch (const EVelbo& e) {
    EXPECT_EQ(e.DbgMsg, "CVelbo::getPacket: ERROR ks");
  }
  // Looks at the topmost missing directory, so that creating even part of the path is noticed.
  EXPECT_FALSE(FileExists(dir.File("no")));
}

TEST_F(EventLogFile, LogItselfHonoursTheSwitch) {
  device.m_LogFile = path;
  device.Log("off\n");
  EXPECT_FALSE(FileExists(path));
  device.m_bLog = true;
  device.Log("on\n");
  const std::string all = ReadWholeFile(path);
  // Only the end is compared, as the time stamp before it varies. On an empty file size() - 4
  // wraps round and substr throws, which fails the test too.
  EXPECT_EQ(all.substr(all.size() - 4), " on\n");
}

}  // namespace
