// Colours as the backend takes them: a tuple's colour word (R first, the transparency last),
// the ARGB the display layer draws with, and the unit components cairo takes.
#pragma once
#include "runtime/core/cell.h"

namespace zel::gui {

// A tuple's colour word: components 1 to 4 in bytes 0 to 3 (R first, the transparency
// last, 0 for opaque); a tuple of three components is opaque.
u32 tuple_to_color(const Cell& tuple);
// The backend's colour of a colour word: B in bits 0-7, G 8-15, R 16-23, and the alpha,
// 255 minus the transparency, in 24-31.
u32 color_to_argb(u32 color);
// The same, never quite opaque: an alpha of 255 becomes 254.
u32 color_to_argb_254(u32 color);

// A colour word as drawing takes it: each colour byte / 255, and the alpha, 255 minus the
// transparency, / 255.
struct ColorFloats {
    double red, green, blue, alpha;
};
ColorFloats color_to_floats(u32 color);

// A colour tuple (of 3 or 4 components), and its ARGB (color_to_argb of its colour word).
bool is_color_tuple(const Cell& value);
u32 tuple_to_argb(const Cell& tuple);
}  // namespace zel::gui
