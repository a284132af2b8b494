/*
 * Reads the language's cells into plain numbers and writes results back into face objects. A
 * colour goes through one packed word: tuple_to_color builds it, and the ARGB and floating-point
 * forms are derived from that. Fields are read through object_field, which answers none for a
 * missing one, so callers need only test the type; they are written through set_field, with or
 * without notification. The updates of panes and of font and para lists find a face by identity
 * and edit the block in place, storing its cell again where the block is new or its position is
 * set.
 */
#include "view/backend/convert.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/display/utf16.h"
#include "platform/display/window.h"
#include "runtime/core/cell-views.h"
#include "runtime/core/hooks.h"
#include "runtime/core/raise.h"
#include "runtime/core/type-families.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/handle.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/point.h"
#include "runtime/datatypes/registry.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/standard.h"
#include "runtime/datatypes/tuple.h"
#include "runtime/datatypes/word.h"
#include "runtime/eval/stack.h"
#include "runtime/names/context.h"
#include "runtime/names/symbol.h"
#include "runtime/text/string-utf8.h"

namespace zel::gui {

u32 tuple_to_color(const Cell& tuple) {
    const u8* bytes = tuple::bytes(tuple);
    const u32 color = u32{bytes[0]} | u32{bytes[1]} << 8 | u32{bytes[2]} << 16 | u32{bytes[3]} << 24;
    // With three components the fourth byte is no part of the value and is masked off: 255.128.0
    // gives 0x000080FF whatever that byte holds.
    return tuple::count(tuple) == 3 ? color & 0x00FFFFFFu : color;
}

u32 color_to_argb(u32 color) {
    const u32 red = color & 0xFF, green = (color >> 8) & 0xFF, blue = (color >> 16) & 0xFF;
    // Transparency and alpha run opposite ways: 0x000080FF becomes 0xFFFF8000, while a
    // transparency of 255 gives an alpha of 0.
    const u32 alpha = 255 - (color >> 24);
    return alpha << 24 | red << 16 | green << 8 | blue;
}

u32 color_to_argb_254(u32 color) {
    const u32 argb = color_to_argb(color);
    return (argb >> 24) == 255 ? (argb & 0x00FFFFFFu) | 0xFE000000u : argb;
}

ColorFloats color_to_floats(u32 color) {
    // The lambda masks its argument to the low byte, so the shifted colours below may still carry
    // higher bits.
    auto unit = [](u32 byte) { return static_cast<double>(byte & 0xFF) / 255.0; };
    return {unit(color), unit(color >> 8), unit(color >> 16), unit(255 - (color >> 24))};
}

void pair_to_point2d(Cell& value) {
    // The assignment replaces the whole cell, header included, so the line-break flag is read
    // before it and put back after.
    const bool new_line = value.header & cellflag::new_line;
    value = point::from_pair(value);
    cell::set_new_line(&value, new_line);
}

void point2d_to_pair(Cell& value) {
    // Both components are read from this copy, and the cell is written only once both have
    // converted: a raise leaves the value as it was and reports the whole point.
    const Cell point = value;
    const i32 x = integer::truncate_or_raise(point::get(point, 1), ErrorId::script_invalid_arg, &point);
    const i32 y = integer::truncate_or_raise(point::get(point, 2), ErrorId::script_invalid_arg, &point);
    value = pair::cell(x, y);
    cell::set_new_line(&value, point.header & cellflag::new_line);
}

namespace {

struct FlagRow {
    u32 bit;
    const char* word;
};

// Built from the same list as the face_flag enum, so a word and its bit cannot drift apart.
constexpr FlagRow flag_rows[] = {
#define ZEL_FACE_FLAG(bit, name, text) {bit, text},
#include "view/backend/face-flags.def"
#undef ZEL_FACE_FLAG
};

u32 flag_bit(const Cell& item) {
    for (const FlagRow& row : flag_rows)
        if (word::is_named(item, row.word)) return row.bit;
    raise(ErrorId::script_invalid_arg, &item);
}

}  // namespace

u32 get_flags(const Cell& flags) {
    if (in_family(flags.type(), family::any_word)) return flag_bit(flags);
    if (!flags.is(Type::block)) return 0;
    u32 bits = 0;
    // The length counts from the block's head, like the index: a block of three at index 1 gives
    // items 1 and 2, and one at its tail gives 0. A repeated flag changes nothing.
    const u32 n = series::buffer_length(flags);
    for (u32 i = as_series(flags).index; i < n; ++i) bits |= flag_bit(*block::cell_at(flags, i));
    return bits;
}

Cell object_field(const Cell& obj, u32 index) {
    // The answer is a copy of the cell: to change the field itself, it must be stored back.
    return obj.is(Type::object) && index < object::field_count(obj) ? object::values_head(obj)[index] : none_cell;
}

bool is_word_named(const Cell& value, const char* name) {
    if (!in_family(value.type(), family::any_word)) return false;
    // Each update of a face asks types and field names many times: the names asked
    // (literals, a few dozen) are interned once, and compare by canonical symbol.
    static std::unordered_map<const char*, u32> canonical;
    // One lookup both finds and reserves the entry; the 0 is a placeholder, replaced at once when
    // the name is new. The key is the pointer, so a reused buffer would answer with the symbol of
    // its earlier text.
    auto [at, fresh] = canonical.try_emplace(name, 0);
    if (fresh) at->second = symbol::canonical_id(symbol::intern_cstring(name));
    return symbol::canonical_id(value.w2) == at->second;
}

bool face_type_is(const Cell& face, const char* name) {
    const Cell type = object_field(face, face_field::type);
    return type.is(Type::word) && is_word_named(type, name);
}

namespace {

// A coordinate within what a window takes (NaN, which the engine refuses, as 0), so that the
// sums and casts made of it on the way to device pixels stay in range.
double displayable(double v) {
    // NaN needs its own test because it compares false with both limits, and clamp would hand it
    // on unchanged.
    return std::isnan(v) ? 0 : std::clamp(v, -double{display::coordinate_limit}, double{display::coordinate_limit});
}

}  // namespace

std::optional<Extent> extent_of(const Cell& size) {
    if (size.is(Type::pair)) return Extent{displayable(as_pair(size).x), displayable(as_pair(size).y)};
    if (size.is(Type::point2d)) return Extent{displayable(point::get(size, 1)), displayable(point::get(size, 2))};
    return std::nullopt;
}

bool logic_on(const Cell& value) { return !(value.is(Type::none) || (value.is(Type::logic) && !as_logic(value).value)); }

bool is_color_tuple(const Cell& value) {
    return value.is(Type::tuple) && (tuple::count(value) == 3 || tuple::count(value) == 4);
}

u32 tuple_to_argb(const Cell& tuple) { return color_to_argb(tuple_to_color(tuple)); }

Cell value_of_word(const Cell& word) {
    if (!as_word(word).context || as_word(word).index == context::no_index) return unset_cell;
    const Cell* value = context::get_word(word);
    return value ? *value : unset_cell;
}

namespace {

void set_field(const Cell& obj, u32 index, const Cell& value, bool notify) {
    const Node ctx = as_object(obj).context;
    // The context's own word for the slot serves as the word to set, with its index set to this
    // slot. The index is not checked here: the caller must know that the object has the field.
    Cell word = *context::word_at(ctx, index);
    as_word(word).index = index;
    context::set_in(word, value, ctx, notify);
}

}  // namespace

void store_field_quietly(const Cell& obj, u32 index, const Cell& value) { set_field(obj, index, value, false); }

void store_field(const Cell& obj, u32 index, const Cell& value) { set_field(obj, index, value, true); }

// The block stays on the evaluation stack while to-zel-file runs.
Cell zel_files(const std::vector<std::u16string>& paths) {
    // The word serves both as the name the call is made under and as the value reported when no
    // such function is defined.
    const Cell name = word_cell(Type::word, 0, symbol::intern_cstring("to-zel-file"), context::no_index);
    const Cell* convert = context::global_value_cell(as_word(name).symbol);
    if (!convert || !convert->is(Type::function)) raise(ErrorId::internal_not_done, &name);
    // The slot is pushed before any argument, so each drop in the loop removes just that path's
    // argument, and the last one, after the result is copied out, removes the block.
    Cell* files = stack::push_slot();
    block::make_at(files, static_cast<i32>(paths.size()));
    for (const std::u16string& path : paths) {
        Cell* arg = stack::push_slot();
        *arg = unicode::string_of_system_bytes(display::utf8_of(path));
        const Cell file = hooks::call(name, *convert, arg, 1, 0);
        stack::drop(1);
        block::append_value(*files, file);
    }
    const Cell result = *files;
    stack::drop(1);
    return result;
}

namespace {

bool same(const Cell& a, const Cell& b) { return compare_values(a, b, compare_code::same); }

// The position from the head of the first value of the block that is `value` itself, or -1.
i32 find_same(const Cell& block, const Cell& value) {
    // The search starts at the head and ignores the block's position, as it must for a font's
    // list, which is left at its tail.
    const u32 n = series::buffer_length(block);
    for (u32 i = 0; i < n; ++i)
        if (same(*block::cell_at(block, i), value)) return static_cast<i32>(i);
    return -1;
}

bool shows_display(const Cell& screen, u32 display) {
    const Cell state = object_field(screen, face_field::state);
    // An empty block, or one at its tail, has no first value to read.
    if (!state.is(Type::block) || block::length(state) <= 0) return false;
    const Cell first = *block::cell_at(state, as_series(state).index);
    return first.is(Type::handle) && first.w1 == static_cast<u32>(handle::Kind::monitor) && first.w2 == display;
}

}  // namespace

void attach_window_to_screen(u32 display, const Cell& window, const Cell& parent) {
    const Cell* screens = standard::system_value({standard::Field::system_view, standard::Field::view_screens});
    if (!screens || !screens->is(Type::block)) return;
    const Cell list = *screens;
    Cell target = none_cell;
    const u32 n = series::buffer_length(list);
    for (u32 i = as_series(list).index; i < n && target.is(Type::none); ++i) {
        const Cell screen = *block::cell_at(list, i);
        if (shows_display(screen, display)) target = screen;
    }
    // Every reason to do nothing is settled here, before the first change, so a window is never
    // taken from its old pane without a screen to receive it.
    if (target.is(Type::none) || same(target, parent) || !window.is(Type::object)) return;

    bool removed = false;
    const Cell old_pane = object_field(parent, face_field::pane);
    if (old_pane.is(Type::block)) {
        const i32 at = find_same(old_pane, window);
        if (at >= 0) series::drop_units(old_pane, static_cast<u32>(at), 1);
        removed = at >= 0;
    }
    Cell pane = object_field(target, face_field::pane);
    // The local cell refers to the same block as the field, so inserting or appending needs no
    // store; only a newly made block has to be put in the field.
    if (pane.is(Type::block)) {
        if (removed) block::insert_value(pane, window, false, true);
        else block::append_value(pane, window);
    } else {
        block::make_at(&pane, 4);
        block::append_value(pane, window);
        store_field_quietly(target, face_field::pane, pane);
    }
    if (face_field::parent < object::field_count(window)) store_field_quietly(window, face_field::parent, target);
}

void add_face_to_parent_list(const Cell& face, const Cell& font) {
    if (!face.is(Type::object) || !font.is(Type::object) || font_field::parent >= object::field_count(font)) return;
    Cell faces = object_field(font, font_field::parent);
    if (!faces.is(Type::block)) block::make_at(&faces, 4);
    // A face already listed is not added again, so one removal is enough to take it out.
    if (find_same(faces, face) < 0) block::append_value(faces, face);
    // The position belongs to the cell, not to the shared block, so the cell is stored even when
    // no face was added.
    as_series(faces).index = series::buffer_length(faces);
    store_field_quietly(font, font_field::parent, faces);
}

bool remove_face_from_parent_list(const Cell& face, const Cell& owner, u32 parent_field) {
    if (!owner.is(Type::object) || parent_field >= object::field_count(owner)) return false;
    Cell faces = object_field(owner, parent_field);
    if (!faces.is(Type::block)) return false;
    const i32 at = find_same(faces, face);
    if (at < 0) return false;
    series::drop_units(faces, static_cast<u32>(at), 1);
    // A list left at its tail would now point past its end: with three faces and index 3, removing
    // one leaves two, and the index becomes 2. A position still within the block needs no store.
    if (as_series(faces).index > series::buffer_length(faces)) {
        as_series(faces).index = series::buffer_length(faces);
        store_field_quietly(owner, parent_field, faces);
    }
    // True only when this call took out the last face; a face that was not listed gives false
    // above, even for an empty list.
    return series::buffer_length(faces) == 0;
}

}  // namespace zel::gui
