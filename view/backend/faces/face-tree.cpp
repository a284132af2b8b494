/*
 * Edits the blocks that link faces to screens, fonts and paras. Entries are found by sameness,
 * counting from the block's head whatever its position, and are added or dropped in the buffer
 * that copies of the block's cell share. The field is stored again only where the cell itself
 * changes, by a new block or a moved index.
 */
#include "view/backend/faces/face-tree.h"

#include "runtime/core/cell-views.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/handle.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/registry.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/standard.h"
#include "view/backend/faces/facets.h"

namespace zel::gui {

namespace {

bool same(const Cell& a, const Cell& b) { return compare_values(a, b, compare_code::same); }

// The position from the head of the first value of the block that is `value` itself, or -1.
i32 find_same(const Cell& block, const Cell& value) {
    const u32 n = series::buffer_length(block);
    for (u32 i = 0; i < n; ++i)
        if (same(*block::cell_at(block, i), value)) return static_cast<i32>(i);
    return -1;
}

bool shows_display(const Cell& screen, u32 display) {
    const Cell state = object_field(screen, face_field::state);
    // Guards the read below: a state that is empty, or positioned at its tail, has no first value.
    if (!state.is(Type::block) || block::length(state) <= 0) return false;
    const Cell first = *block::cell_at(state, as_series(state).index);
    // The handle's kind is compared as well as its number, so a handle of another kind with the
    // same number does not match.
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
    // All the refusals come before the first edit, so a window is never taken out of one pane
    // without being put in another.
    if (target.is(Type::none) || same(target, parent) || !window.is(Type::object)) return;

    bool removed = false;
    // A parent that is no object reads as none here; the window then counts as not removed and
    // goes to the tail.
    const Cell old_pane = object_field(parent, face_field::pane);
    if (old_pane.is(Type::block)) {
        const i32 at = find_same(old_pane, window);
        if (at >= 0) series::drop_units(old_pane, static_cast<u32>(at), 1);
        removed = at >= 0;
    }
    Cell pane = object_field(target, face_field::pane);
    if (pane.is(Type::block)) {
        if (removed) block::insert_value(pane, window, false, true);
        else block::append_value(pane, window);
    } else {
        block::make_at(&pane, 4);
        block::append_value(pane, window);
        // A newly made block is known only to this local cell until it is stored in the screen's
        // field.
        store_field_quietly(target, face_field::pane, pane);
    }
    // The count is checked first because store_field_quietly does not check the index itself.
    if (face_field::parent < object::field_count(window)) store_field_quietly(window, face_field::parent, target);
}

void add_face_to_parent_list(const Cell& face, const Cell& font) {
    if (!face.is(Type::object) || !font.is(Type::object) || font_field::parent >= object::field_count(font)) return;
    Cell faces = object_field(font, font_field::parent);
    if (!faces.is(Type::block)) block::make_at(&faces, 4);
    // A face listed already is not added twice, though the position is still moved to the tail and
    // stored.
    if (find_same(faces, face) < 0) block::append_value(faces, face);
    // The index lives in the cell, not in the shared buffer, so the store below is needed even
    // when the block is an old one.
    as_series(faces).index = series::buffer_length(faces);
    store_field_quietly(font, font_field::parent, faces);
}

bool remove_face_from_parent_list(const Cell& face, const Cell& owner, u32 parent_field) {
    if (!owner.is(Type::object) || parent_field >= object::field_count(owner)) return false;
    Cell faces = object_field(owner, parent_field);
    if (!faces.is(Type::block)) return false;
    const i32 at = find_same(faces, face);
    // A face that is not found gives false even if the block is empty, so true comes only from the
    // call that removed the last face.
    if (at < 0) return false;
    series::drop_units(faces, static_cast<u32>(at), 1);
    // The block usually stands at its tail: with three faces and index 3, dropping one leaves two,
    // and the index must come back to 2. An index still in range needs no store.
    if (as_series(faces).index > series::buffer_length(faces)) {
        as_series(faces).index = series::buffer_length(faces);
        store_field_quietly(owner, parent_field, faces);
    }
    return series::buffer_length(faces) == 0;
}

}  // namespace zel::gui
