// Rich text: a face's text laid out by the layer (its font, paragraph settings and box, and
// for a `rich-text` face its tab stops, line spacing and style runs), the metric queries
// asked of that layout, and its painting. Layouts are in logical units, the font taken at
// 96 DPI, so that they draw alike on images and on windows of any DPI.
// A rich-text face keeps its layout in its `handles` block: [layout handle, render-context
// handle, copy of the text, layout-needed flag]. The layout is the data of one native
// resource entry of the kind "rich-text", re-pointed at each new layout of the face and
// released when the face is no longer reached.
#pragma once
#include <cairo.h>

#include <memory>
#include <string_view>
#include <vector>

#include "view/backend/faces/facets.h"
#include "view/backend/text/text-styles.h"

namespace zel::gui::rich_text {

// The fields a rich-text face has after face!'s own, by position.
namespace field {
enum : u32 { tabs = face_field::on_deep_change + 1, line_spacing, handles };
}  // namespace field

struct Layout {
    Layout(std::string_view utf8, display::HFONT font);
    display::TextLayout text;
    std::vector<Backdrop> backdrops;
    std::vector<size_t> breaks;  // the characters that end a line (LF, CR...), ascending
    bool styles_read = true;     // false when a fault in the style runs stopped their reading
};

// gui/OS-text-box-layout: lays the face's text out anew (an empty text when it is no
// string). A rich-text face with a `handles` field keeps the layout there, making the block
// when the field holds none, and its flag becomes false. A fault in the style runs is
// reported as the draw dialect reports one (catch mode as given).
std::shared_ptr<const Layout> layout_face(const Cell& face, bool catch_mode);
// The layout a rich-text face keeps, laid out anew when its flag is true or it keeps none.
std::shared_ptr<const Layout> current_layout(const Cell& face, bool catch_mode);
// The layout a rich-text face keeps is laid out anew before its next use (its flag set).
void mark_stale(const Cell& face);

// gui/OS-text-box-metrics: the answer to a metric query on a layout (codes 0-6: caret
// position, caret index, line height, size, line count, character index, lower caret end).
// An argument of the wrong type, or another code, raises script/invalid-arg.
Cell metrics(const Layout& layout, const Cell& argument, i32 code);

// Paints a layout with its top left at (x, y) in the context's user units: the backdrops
// first, then the text, in the context's current source where no run colours it.
void paint(cairo_t* cr, const Layout& layout, double x, double y);
// What the draw dialect's `text` with a face calls: the face laid out anew, then painted.
// False, with nothing painted, when a fault in its style runs was reported without being
// raised (catch mode, or silent?): the walk that drew it is abandoned then, as at a fault
// of its own.
bool paint_face(cairo_t* cr, const Cell& face, double x, double y, bool catch_mode);

}  // namespace zel::gui::rich_text

namespace zel::gui {

// text-box-metrics face argument code: for a rich-text face only (else script/face-type
// with its type); none when its text is no string; laid out first when needed.
void text_box_metrics(const Cell& routine, const Cell* args, Cell& result);

}  // namespace zel::gui
