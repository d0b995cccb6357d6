/*
 * Builds the two-line CP1251 result text, number first and version second, and a display copy of a
 * text with its NUL bytes blanked.
 */
#include <algorithm>
#include <locale>
#include <sstream>

#include "check/LinkCheck.h"
#include "device/Cp1251.h"

namespace {
constexpr auto kNumberLabel = CP1251("Номер ККМ ");
constexpr auto kVersionLabel = CP1251("Версия ККМ ");
constexpr double kVersionScale = 0.01;
}  // namespace

std::string VersionText(int tableVersion) {
  // The stream's defaults: %g with 6 significant digits, a point whatever the user's locale.
  std::ostringstream text;
  text.imbue(std::locale::classic());
  // Table version 105 gives 1.05 and 110 gives 1.1: trailing zeros are dropped.
  text << tableVersion * kVersionScale;
  return text.str();
}

std::string ResultText(const std::string& number, int tableVersion) {
  return kNumberLabel.str() + number + '\n' + kVersionLabel.str() + VersionText(tableVersion);
}

std::string ShownText(const std::string& text) {
  std::string shown = text;
  // One space per NUL, so the length stays.
  std::replace(shown.begin(), shown.end(), '\0', ' ');
  return shown;
}
