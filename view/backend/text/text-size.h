// Measuring text as faces show it, with the layer's text layouts at the DPI current, sizes
// answered in logical units; and the paragraph settings and line spacing that text layouts
// take from a face.
#pragma once
#include "platform/display/text.h"
#include "runtime/core/cell.h"

namespace zel::gui {

// A layout's paragraph settings from DrawText flags (a face's para style bits).
struct ParagraphSettings {
    enum class Vertical { near, center, far };
    display::TextLayout::Align align = display::TextLayout::Align::left;
    Vertical vertical = Vertical::near;
    bool wraps = false;
};
ParagraphSettings paragraph_settings(u32 flags);
// Gives a layout the settings within a box `width` pixels wide and `height` high (0 or
// less: no limit that way, the text at the top).
void apply_paragraph(display::TextLayout& layout, const ParagraphSettings& settings, double width,
                     double height = 0);
// Uniform line spacing: the larger of `given` (pixels; none when 0 or less) and the height of
// a line of "I" in the font.
void set_line_spacing(display::TextLayout& layout, display::HFONT font, double given);

// The size of a face's text in logical units: `base`, `rich-text`, `window` and `panel` faces
// lay it out as a base face paints it, in a box as wide as the face; the controls measure
// it as DrawText does, on one unbroken line per line of text.
struct TextExtent {
    double width = 0, height = 0;
};
TextExtent get_text_size(const Cell& face, const Cell& text);

// size-text face value: the size of `value` (a string), or of the face's text when `value`
// is none, as a point2D!; none when that text is no string. Any other value raises
// script/invalid-type with its type.
void size_text(const Cell& routine, const Cell* args, Cell& result);

}  // namespace zel::gui
