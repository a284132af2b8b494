/*
 * Turns a para! object's alignment and wrapping settings into the flag bits that a given face type
 * understands. A table holds one row per group of face types. A lookup picks the row by the type's
 * name, and one shared routine reads the three settings and ORs together one horizontal, one
 * vertical and one wrapping choice from it. The mask comes from the same row, so it covers
 * whatever that routine can return for the type.
 */
#include "view/backend/text/para.h"

#include <initializer_list>

#include "platform/display/text.h"
#include "platform/display/window.h"
#include "runtime/core/cell-views.h"
#include "runtime/core/raise.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/handle.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/word.h"
#include "runtime/names/context.h"
#include "runtime/names/symbol.h"
#include "view/backend/faces/facets.h"

namespace zel::gui::para {
namespace {

using namespace display;

// An edit control's text centred vertically.
constexpr u32 ES_VERTICAL_CENTER = 0x200;

// The bits of one or more face types: the horizontal settings left, center, right and the
// default, the vertical top, middle, bottom and the default, then the bits with wrapping
// and without it.
struct Row {
    std::initializer_list<const char*> types;
    u32 left, center, right, horizontal;
    u32 top, middle, bottom, vertical;
    u32 wrapping, not_wrapping;
};

// The `base` row must stay first, because text_format takes it by position. A 0 means the setting
// adds no bit: for `field` and `text`, `bottom` gives the same result as `top`.
const Row rows[] = {
    {{"base"}, 0, DT_CENTER, DT_RIGHT, DT_CENTER, 0, DT_VCENTER, DT_BOTTOM, DT_VCENTER, DT_WORDBREAK, 0},
    {{"rich-text"}, 0, DT_CENTER, DT_RIGHT, 0, 0, DT_VCENTER, DT_BOTTOM, 0, DT_WORDBREAK, 0},
    {{"button", "toggle"}, BS_LEFT, BS_CENTER, BS_RIGHT, BS_CENTER, BS_TOP, BS_VCENTER, BS_BOTTOM, BS_VCENTER, 0, 0},
    {{"check", "radio"}, BS_LEFT, BS_CENTER, BS_RIGHT, BS_LEFT, BS_TOP, BS_VCENTER, BS_BOTTOM, BS_VCENTER, 0, 0},
    {{"field", "area"}, 0, ES_CENTER, ES_RIGHT, 0, 0, ES_VERTICAL_CENTER, 0, 0, 0, ES_AUTOHSCROLL | ES_AUTOVSCROLL},
    {{"text"}, 0, SS_CENTER, SS_RIGHT, 0, 0, SS_CENTERIMAGE, 0, 0, 0, SS_ENDELLIPSIS},
};

const Row* row_of(const Cell& type) {
    for (const Row& row : rows)
        for (const char* name : row.types)
            if (type.is(Type::word) && word::is_named(type, name)) return &row;
    // A type without a row, or a value that is not a word, ends up as 0 bits and a 0 mask.
    return nullptr;
}

u32 bits_of(const Row* row, const Cell& para) {
    if (!row) return 0;
    const Cell align = object_field(para, para_field::align);
    const Cell v_align = object_field(para, para_field::v_align);
    const Cell wrap = object_field(para, para_field::wrap_q);
    // A word other than these three takes the row's default, which differs by type: center for
    // `button`, left for `check`.
    const u32 horizontal = word::is_named(align, "left")     ? row->left
                           : word::is_named(align, "center") ? row->center
                           : word::is_named(align, "right")  ? row->right
                                                             : row->horizontal;
    const u32 vertical = word::is_named(v_align, "top")      ? row->top
                         : word::is_named(v_align, "middle") ? row->middle
                         : word::is_named(v_align, "bottom") ? row->bottom
                                                             : row->vertical;
    // wrap? counts as on when it is none (no para, or never set) or true
    const bool wrapping = wrap.is(Type::none) || (wrap.is(Type::logic) && as_logic(wrap).value);
    // For `base` with `right`, `top` and wrap? false this is DT_RIGHT | 0 | 0; with wrap? none,
    // DT_WORDBREAK joins it.
    return horizontal | vertical | (wrapping ? row->wrapping : row->not_wrapping);
}

}  // namespace

u32 style_bits(const Cell& type, const Cell& para) { return bits_of(row_of(type), para); }

u32 text_format(const Cell& para) { return bits_of(&rows[0], para); }

u32 style_mask(const Cell& type) {
    const Row* row = row_of(type);
    if (!row) return 0;
    // Both wrapping columns are included, since either may be the one that sets bits: `field` has
    // them only when not wrapping.
    return row->left | row->center | row->right | row->horizontal | row->top | row->middle | row->bottom |
           row->vertical | row->wrapping | row->not_wrapping;
}

}  // namespace zel::gui::para
