#include <new>
#include <sstream>
#include <utility>

#include "device/Cp1251.h"
#include "device/Velbo.h"
#include "text/Sentence.h"

namespace {
constexpr auto kMsg0 = CP1251("Операция выполнена успешно");
constexpr auto kMsg1 = CP1251("Ошибка открытия последовательного порта");
constexpr auto kMsg2 = CP1251("Ошибка интерфейса");
constexpr auto kMsg3 = CP1251("Ошибка инициализации последовательного порта");
constexpr auto kMsg4 = CP1251("Ошибка связана с сетевым номером устройства");
constexpr auto kMsg5 = CP1251("Ошибка в данных");
constexpr auto kMsg6 = CP1251("Некорректная денежная сумма");
constexpr auto kMsg7 = CP1251("Неизвестная версия ПО ККМ");
}  // namespace

const char* const ErrMsg[8] = {kMsg0.c_str(), kMsg1.c_str(), kMsg2.c_str(), kMsg3.c_str(),
                               kMsg4.c_str(), kMsg5.c_str(), kMsg6.c_str(), kMsg7.c_str()};

namespace {

// Each reason with the code it is raised with and its words; Unclassified has no row.
struct ReasonRow {
  EVelbo::Reason reason;
  std::int32_t code;
  const char* words;
};
constexpr ReasonRow kReasons[] = {
    {EVelbo::Reason::NotAFrame, EVelbo::kInterface, N_("a reply that is not a frame")},
    {EVelbo::Reason::BadChecksum, EVelbo::kInterface, N_("a reply with a bad checksum")},
    {EVelbo::Reason::OtherNetNumber, EVelbo::kNetNumber, N_("a reply from another net number")},
    {EVelbo::Reason::OtherCommand, EVelbo::kInterface, N_("a reply to another command")},
    {EVelbo::Reason::ShortVersion, EVelbo::kInterface,
     N_("a version reply too short to hold a version")},
    {EVelbo::Reason::NoVersionTable, EVelbo::kUnknownVersion,
     N_("a firmware version with no table")},
    {EVelbo::Reason::NoAddress, EVelbo::kUnknownVersion, nullptr},
};

const ReasonRow* RowOf(EVelbo::Reason reason) {
  for (const ReasonRow& row : kReasons)
    if (row.reason == reason) return &row;
  return nullptr;
}

}  // namespace

const char* EVelbo::Words(Reason reason) {
  const ReasonRow* row = RowOf(reason);
  return row ? row->words : nullptr;
}

std::int32_t EVelbo::CodeOf(Reason reason) {
  const ReasonRow* row = RowOf(reason);
  return row ? row->code : kInterface;
}

EVelbo::EVelbo(CVelbo& device, int code, std::string dbgMsg)
    : DevNum(device.m_NetNum),
      Code(code),
      // A code outside the table gets no message rather than a read past its end.
      Msg(code >= 0 && code < 8 ? ErrMsg[code] : ""),
      DbgMsg(std::move(dbgMsg)) {
  if (!device.m_bLog) return;
  try {
    std::ostringstream record;
    record << "DevNum=" << static_cast<unsigned>(device.m_NetNum) << ", Code=" << Code
           << ", Msg=" << Msg << ", DbgMsg =" << DbgMsg << '\n';
    device.Log(record.str());
  } catch (const std::bad_alloc&) {
    throw;  // exhausted memory is told as itself, not as a protocol error without its log line
  } catch (...) {
    // The error must reach its handler even when its log line cannot be built.
  }
}

EVelbo::EVelbo(CVelbo& device, Reason reason, std::string dbgMsg)
    : EVelbo(device, CodeOf(reason), std::move(dbgMsg)) {
  Why = reason;
}

EVelbo::~EVelbo() = default;

const char* EVelbo::what() const noexcept { return Msg.c_str(); }
