#include "device/EventLog.h"

#include <fstream>
#include <locale>
#include <new>
#include <sstream>

#include "device/Velbo.h"

std::string FormatLogLine(const std::tm& local, const std::string& text) {
  std::ostringstream line;
  line.imbue(std::locale::classic());
  line << local.tm_year + 1900 << ':' << local.tm_mon + 1 << ':' << local.tm_mday << ' '
       << local.tm_hour << ':' << local.tm_min << ':' << local.tm_sec << ' ' << text;
  return line.str();
}

std::string LogLineNow(const std::string& text) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return FormatLogLine(local, text);
}

void CVelbo::Log(std::string text) {
  try {
    if (!m_bLog || m_LogFile.empty()) return;
    const std::string line = LogLineNow(text);
    if (m_pLogSink != nullptr) {
      m_pLogSink->Append(line);
      return;
    }
    // Text mode: on Windows every line ends in CR LF on disk. One open per line, nothing kept.
    std::ofstream file(m_LogFile, std::ios::out | std::ios::app);
    file << line;
    file.close();
  } catch (const std::bad_alloc&) {
    throw;  // exhausted memory is not to pass for a line written
  } catch (...) {
    // A lost log line must never turn into a second error.
  }
}
