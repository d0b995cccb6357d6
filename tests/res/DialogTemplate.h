// The extended dialog template (DLGTEMPLATEEX followed by DLGITEMTEMPLATEEX records), as the
// dialog manager reads it from an RT_DIALOG resource.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ByteReader.h"

namespace restest {

struct DialogControl {
  uint32_t helpId = 0;
  uint32_t exStyle = 0;
  uint32_t style = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  uint32_t id = 0;
  SzOrOrd windowClass;
  SzOrOrd text;
  std::vector<uint8_t> creationData;
};

struct DialogTemplate {
  uint16_t version = 0;
  uint16_t signature = 0;
  uint32_t helpId = 0;
  uint32_t exStyle = 0;
  uint32_t style = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  SzOrOrd menu;
  SzOrOrd windowClass;
  std::u16string title;
  bool hasFont = false;  // DS_SETFONT or DS_SHELLFONT
  uint16_t pointSize = 0;
  uint16_t weight = 0;
  uint8_t italic = 0;
  uint8_t charset = 0;
  std::u16string typeface;
  std::vector<DialogControl> controls;
};

// Throws FormatError unless the data is a DLGTEMPLATEEX whose items fill it exactly.
DialogTemplate parseDialogEx(const std::vector<uint8_t>& data);

}  // namespace restest
