// The attributes a device context carries for the text drawn on it, as a parent sets them
// when a control asks it for its colours: the text colour, the colour behind the text and
// whether it is painted, and the colour of the context's own brush (DC_BRUSH), which FillRect
// paints with. They live with the context and go with it.
#pragma once
#include "platform/display/types.h"

namespace zel::display {

inline constexpr int TRANSPARENT = 1, OPAQUE = 2;
inline constexpr int DC_BRUSH = 18;
// The brush that paints in the colour of the context it fills.
inline constexpr HBRUSH dc_brush = 0x04000000;

COLORREF SetTextColor(HDC, COLORREF);  // each returns the previous value (CLR_INVALID: no context)
COLORREF GetTextColor(HDC);
COLORREF SetBkColor(HDC, COLORREF);
COLORREF GetBkColor(HDC);
int SetBkMode(HDC, int mode);
int GetBkMode(HDC);
COLORREF SetDCBrushColor(HDC, COLORREF);
COLORREF GetDCBrushColor(HDC);
// DC_BRUSH gives `dc_brush`; other stock objects are not kept.
HBRUSH GetStockObject(int object);
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

}  // namespace zel::display
