/*
 * Keeps the text colours, background mode and brush colour of a cairo context in a record attached
 * to it as user data. The first read or write makes the record with its defaults, and cairo
 * deletes it with the context. The colour and mode functions go through read and exchange, which
 * hand back the given failure value when there is no record.
 */
#include "platform/display/dc-attributes.h"

namespace zel::display {
namespace {

// A context's defaults are those of a fresh one: black text on white, painted behind.
struct Attributes {
  COLORREF text = RGB(0, 0, 0), background = RGB(255, 255, 255), brush = RGB(255, 255, 255);
  int mode = OPAQUE;
};

// cairo tells user data apart by the key's address, not its contents, so every lookup must use
// this one object.
const cairo_user_data_key_t attributes_key{};

Attributes* attributes_of(HDC dc) {
  if (!dc) return nullptr;
  auto* kept = static_cast<Attributes*>(cairo_get_user_data(dc, &attributes_key));
  if (kept) return kept;
  auto* made = new Attributes;
  // The context owns the record once it is attached; when attaching fails it is still owned here
  // and deleted below.
  if (cairo_set_user_data(dc, &attributes_key, made, [](void* p) { delete static_cast<Attributes*>(p); }) !=
      CAIRO_STATUS_SUCCESS) {
    delete made;
    return nullptr;
  }
  return made;
}

template <class T>
T exchange(HDC dc, T Attributes::*field, T value, T failed) {
  Attributes* a = attributes_of(dc);
  if (!a) return failed;
  T old = a->*field;
  a->*field = value;
  return old;
}

template <class T>
T read(HDC dc, T Attributes::*field, T failed) {
  const Attributes* a = attributes_of(dc);
  return a ? a->*field : failed;
}

}  // namespace

// The mask drops the high byte, so a stored colour never equals CLR_INVALID: 0xFF123456 is kept as
// 0x123456.
COLORREF SetTextColor(HDC dc, COLORREF c) { return exchange(dc, &Attributes::text, c & 0xFFFFFF, CLR_INVALID); }
COLORREF GetTextColor(HDC dc) { return read(dc, &Attributes::text, CLR_INVALID); }
COLORREF SetBkColor(HDC dc, COLORREF c) { return exchange(dc, &Attributes::background, c & 0xFFFFFF, CLR_INVALID); }
COLORREF GetBkColor(HDC dc) { return read(dc, &Attributes::background, CLR_INVALID); }
int SetBkMode(HDC dc, int mode) {
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  return exchange(dc, &Attributes::mode, mode, 0);
}
int GetBkMode(HDC dc) { return read(dc, &Attributes::mode, 0); }
COLORREF SetDCBrushColor(HDC dc, COLORREF c) { return exchange(dc, &Attributes::brush, c & 0xFFFFFF, CLR_INVALID); }
COLORREF GetDCBrushColor(HDC dc) { return read(dc, &Attributes::brush, CLR_INVALID); }
HBRUSH GetStockObject(int object) { return object == DC_BRUSH ? dc_brush : 0; }

}  // namespace zel::display
