/*
 * Carries a change made inside a face's series over to the windows on screen. on_change_facet is
 * the entry and picks a route by the changed word: tab panel data, list data, pane, or a plain
 * update of the owner. For a pane, each_face walks the affected span and hands its faces to attach
 * or detach, which change both the window's parent and the face. Removals must arrive while the
 * faces are still in the series, additions once they are in it.
 */
#include "view/backend/views/facet-change.h"

#include <initializer_list>

#include "platform/display/window.h"
#include "runtime/core/cell-views.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/word.h"
#include "view/backend/controls/edit-faces.h"
#include "view/backend/controls/list-faces.h"
#include "view/backend/controls/tab-panel.h"
#include "view/backend/faces/facets.h"
#include "view/backend/views/update-view.h"
#include "view/backend/windows/window-data.h"

namespace zel::gui {
namespace {

using namespace display;

bool named_any(const Cell& word, std::initializer_list<const char*> names) {
    if (!word.is(Type::word)) return false;
    for (const char* name : names)
        if (word::is_named(word, name)) return true;
    return false;
}

// The child's window joins the owner's window and shows; its `visible?` becomes true, but
// for the pages of a tab panel, which the panel shows itself.
void attach(const Cell& owner, const Cell& child) {
    const HWND window = get_face_handle(child);
    const HWND parent = get_face_handle(owner);
    if (!window || !IsWindow(window) || !parent) return;
    if (!face_type_is(owner, "tab-panel")) store_field_quietly(child, face_field::visible_q, logic::cell(true));
    SetParent(window, parent);
    // The field is read back here: for other owners it was just set to true, while a tab panel's
    // page shows only if its own `visible?` already says so.
    if (logic_on(object_field(child, face_field::visible_q))) ShowWindow(window, SW_SHOWNA);
}

// The child's window is hidden and leaves its parent; its `visible?` becomes false.
void detach(const Cell& owner, const Cell& child) {
    const HWND window = get_face_handle(child);
    if (!window || !IsWindow(window)) return;
    if (!face_type_is(owner, "tab-panel")) store_field_quietly(child, face_field::visible_q, logic::cell(false));
    // Hidden first, so that the window is not seen while it has no parent.
    ShowWindow(window, SW_HIDE);
    SetParent(window, 0);
}

// Each face among the `part` values of the series from `index` of its head.
template <class Each>
void each_face(const Cell& target, i32 index, i32 part, Each each) {
    if (!target.is(Type::block) || index < 0) return;
    const Node node = as_series(target).node;
    // The buffer and its length are read again each round, since the callback may run code that
    // changes the block. With index 2 and part 3 in a block of 4, `end` is 5 but the walk stops
    // after items 2 and 3; a part of zero or less visits nothing.
    for (u32 i = static_cast<u32>(index), end = i + static_cast<u32>(part > 0 ? part : 0);; ++i) {
        const Cell current = block_cell(node);
        if (i >= end || i >= series::buffer_length(current)) break;
        const Cell face = *block::cell_at(current, i);
        if (face.is(Type::object)) each(face);
    }
}

}  // namespace

void on_change_facet(const Cell&, const Cell* args, Cell& result) {
    const Cell owner = args[0], word = args[1], target = args[2], action = args[3];
    const i32 index = args[5].is(Type::integer) ? integer::get(args[5]) : 0;
    const i32 part = args[6].is(Type::integer) ? integer::get(args[6]) : 0;
    result = none_cell;
    if (word::is_named(word, "data") && face_type_is(owner, "tab-panel")) {
        const HWND window = get_face_handle(owner);
        if (window && IsWindow(window) && tab_panel::data_changed(window, owner, target, action, index, part))
            clear_change(owner, face_field::data);
        // A tab panel's data ends here either way; a change the panel did not follow stays
        // pending.
        return;
    }
    // A list that does not follow the change falls through to the full update below.
    if (word::is_named(word, "data") && list_faces::is_list(owner) &&
        list_faces::follow_data(owner, target, action, index, part)) {
        clear_change(owner, face_field::data);
        return;
    }
    if (!word::is_named(word, "pane")) {
        // The pending mark must go before the update, which would otherwise still find the text
        // marked as changed.
        if (word::is_named(word, "text") && edit_faces::copied_from_control(owner)) clear_change(owner, face_field::text);
        OS_update_view(owner);
        return;
    }
    if (named_any(action, {"remove", "take", "clear"})) {
        each_face(target, index, part, [&owner](const Cell& face) { detach(owner, face); });
    } else if (named_any(action, {"inserted", "appended", "poked", "changed", "moved"})) {
        each_face(target, index, part, [&owner](const Cell& face) { attach(owner, face); });
        order_children(owner);
    }
}

}  // namespace zel::gui
