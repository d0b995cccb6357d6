/*
 * Decodes an extended dialog template in one forward pass: fixed header, menu, class and title, an
 * optional font block, then as many controls as the header announced. Nothing in the stream marks
 * where a field starts, so the reads must keep this exact order. ByteReader throws on truncated
 * data.
 */
#include "DialogTemplate.h"

namespace restest {

namespace {

constexpr uint32_t kDsSetFont = 0x40;
constexpr uint32_t kDsFixedSys = 0x08;
constexpr uint32_t kDsShellFont = kDsSetFont | kDsFixedSys;

DialogControl parseControl(ByteReader& in) {
  in.align(4);  // every item starts on a DWORD boundary of the template
  DialogControl c;
  c.helpId = in.u32();
  c.exStyle = in.u32();
  c.style = in.u32();
  c.x = in.i16();
  c.y = in.i16();
  c.cx = in.i16();
  c.cy = in.i16();
  c.id = in.u32();
  c.windowClass = in.szOrOrd();
  c.text = in.szOrOrd();
  // The length of the creation data in bytes; zero leaves creationData empty. After an odd length,
  // the align(4) of the next item skips the padding.
  const uint16_t extra = in.u16();
  if (extra != 0) {
    in.align(2);
    c.creationData = in.bytes(extra);
  }
  return c;
}

}  // namespace

DialogTemplate parseDialogEx(const std::vector<uint8_t>& data) {
  ByteReader in(data);
  DialogTemplate d;
  d.version = in.u16();
  d.signature = in.u16();
  if (d.version != 1 || d.signature != 0xFFFF) {
    throw FormatError("not an extended dialog template (version " + std::to_string(d.version) +
                      ", signature " + std::to_string(d.signature) + ")");
  }
  d.helpId = in.u32();
  d.exStyle = in.u32();
  d.style = in.u32();
  const uint16_t count = in.u16();
  d.x = in.i16();
  d.y = in.i16();
  d.cx = in.i16();
  d.cy = in.i16();
  d.menu = in.szOrOrd();
  d.windowClass = in.szOrOrd();
  d.title = in.wstr();
  // The font block is present only when the style says so. Reading it without the flag would
  // consume the first control's bytes, and skipping it when present would misplace every control.
  d.hasFont = (d.style & kDsSetFont) != 0 || (d.style & kDsShellFont) == kDsShellFont;
  if (d.hasFont) {
    d.pointSize = in.u16();
    d.weight = in.u16();
    d.italic = in.u8();
    d.charset = in.u8();
    d.typeface = in.wstr();
  }
  for (uint16_t i = 0; i < count; ++i) {
    d.controls.push_back(parseControl(in));
  }
  // The compilers pad the last item to a DWORD; anything more is data no item accounts for.
  if (in.remaining() >= 4) {
    throw FormatError(std::to_string(in.remaining()) + " bytes after the last of " +
                      std::to_string(count) + " items");
  }
  return d;
}

}  // namespace restest
