// Paragraph settings (a para! object's `align`, `v-align` and `wrap?`) as the style bits of a
// face type: DrawText flags for the faces the backend paints itself (`base`, `rich-text`),
// window style bits for the controls.
#pragma once
#include "runtime/core/cell.h"

namespace zel::gui::para {

// The bits of a face type (a word) for a para! object (none: every setting its default).
u32 style_bits(const Cell& type, const Cell& para);
// The DrawText flags of a text drawn as a `base` face draws it (none: centred both ways,
// wrapped).
u32 text_format(const Cell& para);
// Every bit the type's settings can give.
u32 style_mask(const Cell& type);

}  // namespace zel::gui::para
