/*
 * Turns font objects into display fonts and keeps the default GUI font. A font object's fields
 * become a LOGFONT record; the fonts created from it are stored as handles in the object's `state`
 * block, where later lookups find them instead of creating them again. Creation overwrites those
 * slots without freeing what they held, so a font that has been made is released before it is made
 * anew. Sizes in points become pixels through the current DPI, which must be set before the
 * default font is made. The default font is a single shared handle, with the stock font as
 * fallback while it is 0.
 */
#include "view/backend/text/font.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/display/system.h"
#include "platform/display/text.h"
#include "platform/display/utf16.h"
#include "platform/display/window.h"
#include "runtime/core/cell-views.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/handle.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/standard.h"
#include "runtime/datatypes/word.h"
#include "runtime/memory/resource.h"
#include "runtime/names/context.h"
#include "runtime/text/string-utf8.h"
#include "view/backend/faces/face-tree.h"
#include "view/backend/faces/facets.h"
#include "view/backend/windows/dpi.h"
#include "view/backend/windows/window-data.h"

namespace zel::gui::font {
namespace {

// Zero until register_kind has run; free_font compares entries against it to recognise fonts.
u32 font_kind = 0;

// Positions in a font's `state` block.
constexpr u32 current_slot = 0, format_slot = 1, base_slot = 2, state_length = 3;
// Face names longer than this are cut.
constexpr size_t name_limit = 31;

// The resource kind's deleter. The pointer is the font's handle number cast to pointer width, as
// data_of makes it, so nothing may read through it.
void delete_font(void* data) { display::DeleteFont(static_cast<display::HFONT>(reinterpret_cast<uintptr_t>(data))); }

void* data_of(display::HFONT font) { return reinterpret_cast<void*>(static_cast<uintptr_t>(font)); }

// The default GUI font's record: the one made at start-up, else the layer's stock font.
display::LOGFONT default_record() {
    display::LOGFONT record;
    if (!display::GetObject(default_font(), &record)) display::GetObject(display::GetStockFont(), &record);
    return record;
}

// The font's `size` when an integer above 0, else the view's default size.
i32 point_size(const Cell& font) {
    const Cell size = object_field(font, font_field::size);
    if (size.is(Type::integer) && integer::get(size) > 0) return integer::get(size);
    const Cell* fallback = standard::system_value(
        {standard::Field::system_view, standard::Field::view_fonts, standard::Field::fonts_size});
    if (fallback && fallback->is(Type::integer) && integer::get(*fallback) > 0) return integer::get(*fallback);
    return -(default_record().lfHeight * 72 / display::USER_DEFAULT_SCREEN_DPI);
}

// The first `name_limit` characters of the font's `name`, or the default font's name.
std::u16string face_name(const Cell& font) {
    const Cell name = object_field(font, font_field::name);
    if (!name.is(Type::string)) return default_record().lfFaceName;
    std::string text = unicode::utf8_of(name);
    // Counts characters while `cut` moves in bytes: one step over the lead byte, then over
    // continuation bytes (top bits 10), so the cut cannot split a character. "é" is two bytes:
    // `cut` goes from 0 to 2 and `characters` to 1.
    size_t characters = 0, cut = 0;
    while (cut < text.size() && characters < name_limit) {
        ++cut;
        while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) ++cut;
        ++characters;
    }
    text.resize(cut);
    return display::utf16_of(text);
}

// bold, italic, underline and strike from a word or a block of words; others are ignored.
void apply_style(const Cell& style, display::LOGFONT& record) {
    // Flags are set and not cleared, so the words of a block add up: [bold italic] gives both.
    auto apply = [&record](const Cell& item) {
        if (word::is_named(item, "bold")) record.lfWeight = display::FW_BOLD;
        else if (word::is_named(item, "italic")) record.lfItalic = 1;
        else if (word::is_named(item, "underline")) record.lfUnderline = 1;
        else if (word::is_named(item, "strike")) record.lfStrikeOut = 1;
    };
    if (!style.is(Type::block)) return apply(style);
    // The length counts from the buffer's head, as the index does, so a block positioned past its
    // head applies just the words from there on.
    const u32 n = series::buffer_length(style);
    for (u32 i = as_series(style).index; i < n; ++i) apply(*block::cell_at(style, i));
}

// A negative height asks for the em height rather than the cell height. 12 points at 96 DPI give
// 12 * 96 / 72 = 16, stored as -16; at 144 DPI, -24. The product is taken in 64 bits so that a
// huge size reaches the limit instead of overflowing.
display::LOGFONT record_of(const Cell& font, display::UINT dpi) {
    display::LOGFONT record;
    // The em in pixels, no larger than the display makes fonts.
    record.lfHeight = -static_cast<i32>(std::min<i64>(i64{point_size(font)} * dpi / 72, display::font_height_limit));
    // The orientation is in tenths of a degree: an angle of 45 is stored as 450, and a value that
    // is no integer as 0.
    const Cell angle = object_field(font, font_field::angle);
    // The layer draws no escapement: an angle turns the drawing context instead.
    record.lfOrientation = angle.is(Type::integer) ? integer::get(angle) * 10 : 0;
    const Cell smooth = object_field(font, font_field::anti_alias_q);
    record.lfQuality = smooth.is(Type::logic) && as_logic(smooth).value ? display::ANTIALIASED_QUALITY
                       : word::is_named(smooth, "ClearType")            ? display::CLEARTYPE_QUALITY
                                                                        : display::DEFAULT_QUALITY;
    record.lfCharSet = display::DEFAULT_CHARSET;
    record.lfOutPrecision = display::OUT_DEFAULT_PRECIS;
    record.lfClipPrecision = display::CLIP_DEFAULT_PRECIS;
    record.lfPitchAndFamily = display::DEFAULT_PITCH;
    record.lfFaceName = face_name(font);
    apply_style(object_field(font, font_field::style), record);
    return record;
}

// The cell carries both the font and the index of its resource entry; free_font needs the two to
// tell whether that entry still owns the font. The kind must be registered first.
Cell handle_of(display::HFONT font) {
    return handle::cell(font, handle::Kind::font, resource::add(data_of(font), font_kind));
}

// The font's `state` block, made of 3 values when the field holds no block, and at least
// that long.
Cell state_block(const Cell& font) {
    Cell state = object_field(font, font_field::state);
    if (!state.is(Type::block)) {
        // The count reserves room and adds no values: the loop below appends the three none
        // values, as it pads a block found too short.
        block::make_at(&state, state_length);
        store_field_quietly(font, font_field::state, state);
    }
    while (block::length(state) < static_cast<i32>(state_length)) block::append_value(state, none_cell);
    return state;
}

bool is_font_handle(const Cell& value) {
    return value.is(Type::handle) && value.w1 == static_cast<u32>(handle::Kind::font);
}

// Frees a font the state held: through its resource entry when it still owns the font,
// else directly.
void free_font(const Cell& value) {
    const display::HFONT font = value.w2;
    // The index alone proves nothing, so it is checked against the table's range before the entry
    // is read; the entry then counts if it is in use, of the font kind and holding this very font.
    // Otherwise removing it could free another resource.
    if (value.w3 != handle::no_resource && value.w3 < resource::capacity()) {
        const resource::Entry& e = resource::entry(value.w3);
        if (e.kind_word != resource::kindword::free && (e.kind_word & resource::kindword::kind_mask) == font_kind &&
            e.data == data_of(font))
            return resource::remove(value.w3, true);
    }
    display::DeleteFont(font);
}

}  // namespace

// Keeps the first number on later calls, so entries added earlier still match free_font's test;
// both the start-up and make call this.
void register_kind() {
    if (!font_kind) font_kind = resource::register_kind("font", delete_font);
}

u32 kind() { return font_kind; }

// Recognises a font by its leading field names, in order up to `parent`; further fields are
// allowed. The count test comes first so that every position read exists.
bool is_font(const Cell& value) {
    static constexpr const char* names[] = {
#define ZEL_FONT_FIELD(name, text) text,
#include "runtime/datatypes/face-fields.def"
#undef ZEL_FONT_FIELD
    };
    if (!value.is(Type::object) || object::field_count(value) <= font_field::parent) return false;
    const Node ctx = as_object(value).context;
    for (u32 i = 0; i <= font_field::parent; ++i)
        if (!is_word_named(*context::word_at(ctx, i), names[i])) return false;
    return true;
}

// Fills the current slot, and for the current DPI also the base slot with a second font at the
// default screen DPI. Old handles in these slots are overwritten unfreed, so callers release first
// or have found no font made.
display::HFONT make(const Cell& face_value, const Cell& font_value, Dpi dpi) {
    // Copies, so that writes to the cells behind the references during the work cannot change what
    // it acts on.
    const Cell face = face_value, font = font_value;
    register_kind();
    // The block first: what allocates comes before the entries, which nothing holds yet.
    const Cell state = state_block(font);
    const display::UINT first_dpi = dpi == Dpi::current ? dpi::current() : display::USER_DEFAULT_SCREEN_DPI;
    const display::HFONT made_font = display::CreateFontIndirect(record_of(font, first_dpi));
    const u32 head = as_series(state).index;
    *block::cell_at(state, head + current_slot) = handle_of(made_font);
    if (dpi == Dpi::current)
        *block::cell_at(state, head + base_slot) =
            handle_of(display::CreateFontIndirect(record_of(font, display::USER_DEFAULT_SCREEN_DPI)));
    add_face_to_parent_list(face, font);
    return made_font;
}

// Gives 0 when the state is no block, is empty or holds no font handle first, which of_face takes
// as a request to make the font.
display::HFONT made(const Cell& font) {
    const Cell state = object_field(font, font_field::state);
    if (!state.is(Type::block) || block::length(state) <= 0) return 0;
    const Cell first = *block::cell_at(state, as_series(state).index + current_slot);
    return is_font_handle(first) ? first.w2 : 0;
}

// Fonts are made on first use: a font object without one gets it here, while a value that is no
// font object gets the default font, or the stock font when there is none.
display::HFONT of_face(const Cell& face, const Cell& font) {
    if (!is_font(font)) {
        const display::HFONT fallback = default_font();
        return fallback ? fallback : display::GetStockFont();
    }
    const display::HFONT existing = made(font);
    return existing ? existing : make(face, font, Dpi::current);
}

display::HFONT base_of_face(const Cell& face, const Cell& font) {
    const display::HFONT current = of_face(face, font);
    if (!is_font(font)) return current;
    // Read after of_face, which may just have made the font and filled this slot. A font made for
    // the default DPI alone has no base handle, and its current one serves.
    const Cell state = object_field(font, font_field::state);
    if (!state.is(Type::block) || block::length(state) <= static_cast<i32>(base_slot)) return current;
    const Cell base = *block::cell_at(state, as_series(state).index + base_slot);
    return is_font_handle(base) ? base.w2 : current;
}

// Compares heights alone, since a DPI change alters nothing else in the record: 12 points held as
// -16 no longer match -24 at 144 DPI. The old handle is then deleted, so callers must go on with
// the one returned.
display::HFONT remake_for_dpi(const Cell& face, const Cell& font) {
    const display::HFONT existing = is_font(font) ? made(font) : 0;
    if (!existing) return of_face(face, font);
    display::LOGFONT record;
    if (display::GetObject(existing, &record) && record.lfHeight == record_of(font, dpi::current()).lfHeight)
        return existing;
    release(font);
    return make(face, font, Dpi::current);
}

// The record is looked up on the root window, so a control gets the font reload_window_font gave
// its top-level window, if any.
display::HFONT window_default(display::HWND window) {
    const WindowRecord* record = window_record(display::GetAncestor(window, display::GA_ROOT));
    if (record && record->window_font) return record->window_font;
    return default_font() ? default_font() : display::GetStockFont();
}

void reload_window_font(display::HWND window) {
    WindowRecord* record = window_record(window);
    if (!record) return;
    if (record->window_font) display::DeleteFont(record->window_font);
    // Cleared before the early return below, or window_default would hand out the deleted font.
    // Zero also means that the shared default font already has the right height.
    record->window_font = 0;
    const display::LOGFONT wanted = default_font_record(dpi::current());
    display::LOGFONT held;
    if (display::GetObject(default_font(), &held) && held.lfHeight == wanted.lfHeight) return;
    record->window_font = display::CreateFontIndirect(wanted);
}

void release(const Cell& font_value) {
    const Cell font = font_value;
    const Cell state = object_field(font, font_field::state);
    if (!state.is(Type::block)) return;
    bool released = false;
    const u32 head = as_series(state).index, n = series::buffer_length(state);
    for (u32 slot : {current_slot, format_slot, base_slot}) {
        // The slots are visited in ascending order, so the first one past the end of a short block
        // ends the loop.
        if (head + slot >= n) break;
        Cell* value = block::cell_at(state, head + slot);
        if (!is_font_handle(*value)) continue;
        // Copied because the slot is emptied before the font is freed, so that the state never
        // names a deleted font.
        const Cell held = *value;
        *value = none_cell;
        free_font(held);
        released = true;
    }
    // A state block that held no font handle stays in place; otherwise the field is reset and make
    // builds a new block.
    if (released) store_field_quietly(font, font_field::state, none_cell);
}

}  // namespace zel::gui::font

namespace zel::gui {

namespace {

display::HFONT start_font = 0;

}  // namespace

display::HFONT default_font() { return start_font; }

// Scales the stock font's height from the default 96 DPI: -12 becomes -18 at 144 DPI, the sign
// kept.
display::LOGFONT default_font_record(display::UINT dpi) {
    display::LOGFONT record;
    display::GetObject(display::GetStockFont(), &record);
    record.lfHeight = record.lfHeight * static_cast<i32>(dpi) / display::USER_DEFAULT_SCREEN_DPI;
    return record;
}

// Can run again, as the previous font is deleted first. The published size goes back to points
// with the same DPI, which cancels the scaling: -24 at 144 DPI gives 12.
void make_default_font() {
    using standard::Field;
    const i32 dpi = static_cast<i32>(dpi::current());
    const display::LOGFONT record = default_font_record(dpi::current());
    if (start_font) display::DeleteFont(start_font);
    start_font = display::CreateFontIndirect(record);
    const Cell name = unicode::string_of_utf8(display::utf8_of(record.lfFaceName));
    standard::set_system_value({Field::system_view, Field::view_fonts, Field::fonts_system}, name);
    standard::set_system_value({Field::system_view, Field::view_fonts, Field::fonts_size},
                               integer::cell(-(record.lfHeight * 72 / dpi)));
}

void release_default_font() {
    if (start_font) display::DeleteFont(start_font);
    // With the handle at 0, lookups fall back to the stock font and a second release does nothing.
    start_font = 0;
}

// Takes the font object and the number of the changed field. Fields that shape the record cause a
// remake at once, with no face to link; a change to another field leaves the made fonts alone.
void update_font(const Cell&, const Cell* args, Cell& result) {
    const Cell font = args[0];
    switch (integer::get(args[1])) {
        case font_field::name:
        case font_field::size:
        case font_field::style:
        case font_field::angle:
        case font_field::anti_alias_q:
            font::release(font);
            font::make(none_cell, font, font::Dpi::current);
            break;
        default:
            break;
    }
    result = none_cell;
}

}  // namespace zel::gui
