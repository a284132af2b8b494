/*
 * Measures a face's text in logical units by one of two routes, chosen by the face's type. Faces
 * laid out as a base go through a TextLayout that takes the face's paragraph settings and wraps at
 * its width; other faces get a single DrawText calculation in an unbounded box. Both routes
 * measure in device pixels and convert only at the end. size_text settles which string to measure
 * and get_text_size does the measuring. The paragraph helpers first turn DrawText flags into plain
 * settings, then put those on a layout.
 */
#include "view/backend/text/text-size.h"

#include <algorithm>
#include <string>

#include "platform/display/utf16.h"
#include "runtime/core/cell-views.h"
#include "runtime/core/raise.h"
#include "runtime/datatypes/datatype.h"
#include "runtime/datatypes/point.h"
#include "runtime/datatypes/word.h"
#include "runtime/names/context.h"
#include "runtime/names/symbol.h"
#include "runtime/text/string-utf8.h"
#include "view/backend/faces/facets.h"
#include "view/backend/faces/points.h"
#include "view/backend/text/font.h"
#include "view/backend/text/para.h"
#include "view/backend/windows/dpi.h"

namespace zel::gui {
namespace {

using display::TextLayout;

// A layout box is this much wider than asked, so that a text exactly as wide still fits.
constexpr double box_slack = 0.5;
// The widest box DrawText measures in: one line per line of text.
constexpr display::LONG unbounded_width = 2147483647;

// True sends get_text_size down the layout route, where the face's para and width count. For other
// types neither is read.
bool laid_out_as_base(const Cell& type) {
    return word::is_named(type, "base") || word::is_named(type, "rich-text") || word::is_named(type, "window") ||
           word::is_named(type, "panel");
}

// The face's font (the one made for it, else a new one), else the default GUI font.
display::HFONT face_font(const Cell& face) {
    const Cell font = object_field(face, face_field::font);
    if (font.is(Type::object)) return font::of_face(face, font);
    // The stock font steps in when the default font is a null handle.
    const display::HFONT fallback = default_font();
    return fallback ? fallback : display::GetStockFont();
}

// The face's width in logical units, 0 when it has no size.
double face_width(const Cell& face) {
    const std::optional<Extent> size = extent_of(object_field(face, face_field::size));
    return size ? size->width : 0;
}

}  // namespace

ParagraphSettings paragraph_settings(u32 flags) {
    using display::DT_BOTTOM, display::DT_CENTER, display::DT_RIGHT, display::DT_VCENTER, display::DT_WORDBREAK;
    ParagraphSettings settings;
    // Left and top have no flag to test, so they are what remains. Centre is tested first and wins
    // if both bits are set: DT_CENTER with DT_WORDBREAK gives centred, top, wrapping.
    settings.align = flags & DT_CENTER ? TextLayout::Align::center
                     : flags & DT_RIGHT ? TextLayout::Align::right
                                        : TextLayout::Align::left;
    settings.vertical = flags & DT_VCENTER  ? ParagraphSettings::Vertical::center
                        : flags & DT_BOTTOM ? ParagraphSettings::Vertical::far
                                            : ParagraphSettings::Vertical::near;
    settings.wraps = flags & DT_WORDBREAK;
    return settings;
}

void apply_paragraph(TextLayout& layout, const ParagraphSettings& settings, double width, double height) {
    layout.set_alignment(settings.align);
    layout.set_box(width > 0 ? width + box_slack : 0, height > 0 ? height + box_slack : 0,
                   settings.vertical == ParagraphSettings::Vertical::center ? TextLayout::Vertical::center
                   : settings.vertical == ParagraphSettings::Vertical::far  ? TextLayout::Vertical::bottom
                                                                            : TextLayout::Vertical::top);
    // A layout given a width wraps in it: without wrapping the lines keep their length, and
    // the box aligns them.
    if (settings.wraps) {
        // The wrap width must equal the box width set above, slack included, or text that just
        // fits the box would break: a width of 100 gives 100.5 in both places.
        layout.set_width(width > 0 ? width + box_slack : 0);
        layout.set_wrap(TextLayout::Wrap::word);
    } else {
        layout.set_wrap(TextLayout::Wrap::none);
    }
}

void set_line_spacing(TextLayout& layout, display::HFONT font, double given) {
    // A given spacing can widen the lines but not squeeze them: 12 against a line height of 16
    // gives 16, and 20 gives 20.
    layout.set_line_spacing(std::max(given, display::line_height(font)));
}

TextExtent get_text_size(const Cell& face_value, const Cell& text_value) {
    const Cell face = face_value, text = text_value;
    const Cell type = object_field(face, face_field::type);
    const display::HFONT font = face_font(face);
    const std::string utf8 = unicode::utf8_of(text);
    if (laid_out_as_base(type)) {
        // The para is read as a base face's whatever the real type is, so a window or panel gets
        // the same style bits as a base.
        const Cell base = word_cell(Type::word, 0, symbol::intern_cstring("base"), context::no_index);
        TextLayout layout(utf8, font);
        const double width = face_width(face);
        // No height is passed, so the text is measured from the top without a limit. A face
        // without a size passes width 0, which leaves the lines unwrapped.
        apply_paragraph(layout, paragraph_settings(para::style_bits(base, object_field(face, face_field::para))),
                        width > 0 ? dpi::to_device(width) : 0);
        const TextLayout::Box box = layout.extent();
        return {dpi::to_logical(box.width), dpi::to_logical(box.height)};
    }
    display::RECT box{0, 0, unbounded_width, 0};
    // DT_CALCRECT draws nothing and shrinks the box to the text. DT_WORDBREAK finds nothing to
    // break at this width, so only the text's own line breaks count.
    display::DrawText(nullptr, display::utf16_of(utf8), &box,
                      display::DT_CALCRECT | display::DT_EXPANDTABS | display::DT_WORDBREAK, font);
    return {dpi::to_logical(box.width()), dpi::to_logical(box.height())};
}

void size_text(const Cell&, const Cell* args, Cell& result) {
    const Cell face = args[0], value = args[1];
    Cell text = value;
    if (value.is(Type::none)) text = object_field(face, face_field::text);
    else if (!value.is(Type::string)) {
        const Cell type = datatype::of(value.type());
        raise(ErrorId::script_invalid_type, &type);
    }
    // Only the face's own text can fail here, since a passed value that is neither none nor a
    // string has already raised. An empty string is still measured.
    if (!text.is(Type::string)) {
        result = none_cell;
        return;
    }
    const TextExtent size = get_text_size(face, text);
    result = point::cell2(size.width, size.height);
}

}  // namespace zel::gui
