#include "view/backend/views/window-life.h"

#include "platform/display/input.h"
#include "platform/display/menu.h"
#include "platform/display/message-loop.h"
#include "platform/display/text.h"
#include "platform/display/window.h"
#include "runtime/core/cell-views.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/word.h"
#include "runtime/memory/externals.h"
#include "runtime/names/context.h"
#include "runtime/names/symbol.h"
#include "view/backend/controls/button-images.h"
#include "view/backend/controls/edit-faces.h"
#include "view/backend/faces/face-tree.h"
#include "view/backend/faces/facets.h"
#include "view/backend/text/font.h"
#include "view/backend/windows/dpi.h"
#include "view/backend/windows/events.h"
#include "view/backend/windows/window-data.h"

namespace zel::gui {
namespace {

using namespace display;

// Takes down a face's window and those of its pane; the top face's window gets WM_CLOSE,
// whose default handling destroys it with its children.
void destroy(const Cell& face, bool top) {
    const HWND window = get_face_handle(face);
    if (!window || !IsWindow(window)) return;
    const bool is_window = face_type_is(face, "window");
    const bool was_active = is_window && GetActiveWindow() == window;
    // A face going away is no longer its root owner's `selected` face (a dialog's field that
    // had the focus, say), so that nothing later acts on a face without a window.
    if (const std::optional<Cell> owner = face_of(GetAncestor(window, GA_ROOTOWNER))) {
        const Cell selected = object_field(*owner, face_field::selected);
        if (selected.is(Type::object) && selected.w1 == face.w1) store_field_quietly(*owner, face_field::selected, none_cell);
    }
    // Gone from the screen at once: the close that destroys it waits for the loop.
    if (is_window || top) SetWindowPos(window, 0, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    KillTimer(window, 1);
    // The face stops using its font and para; a font no face uses any more is released.
    const Cell font = object_field(face, face_field::font);
    if (remove_face_from_parent_list(face, font, font_field::parent)) font::release(font);
    remove_face_from_parent_list(face, object_field(face, face_field::para), para_field::parent);
    const Cell pane = object_field(face, face_field::pane);
    if (pane.is(Type::block)) {
        // The pane is read by index: a child's end runs no language code, but stays safe if it did.
        const Node node = as_series(pane).node;
        for (u32 i = as_series(pane).index;; ++i) {
            const Cell current = block_cell(node);
            if (i >= series::buffer_length(current)) break;
            const Cell child = *block::cell_at(current, i);
            if (child.is(Type::object)) destroy(child, false);
        }
    }
    if (face_type_is(face, "panel")) {
        release_window_record(window);
        store_field_quietly(face, face_field::state, none_cell);
        DestroyWindow(window);
        return;
    }
    if (WindowRecord* record = window_record(window); record && is_window) {
        if (record->window_font) DeleteFont(record->window_font);
        record->window_font = 0;
        store_field_quietly(face, face_field::selected, none_cell);
        record->closing = true;
        record->closed_active = was_active;
    }
    button_images::release(window, face);
    release_window_record(window);
    store_field_quietly(face, face_field::state, none_cell);
    if (top) PostMessage(window, WM_CLOSE, 0, 0);
}

// Whether the face's window owns a waiting loop (its state's fourth value).
bool owns_loop(const Cell& face) {
    const Cell state = object_field(face, face_field::state);
    if (!state.is(Type::block) || block::length(state) < 4) return false;
    const Cell fourth = *block::cell_at(state, as_series(state).index + 3);
    return fourth.is(Type::logic) && as_logic(fourth).value;
}

// The loop the face's window owned ends, and the loops it was nested in as the level says.
void end_loop_of(bool owned) {
    if (!owned) return;
    ++events::loop_exit_counter;
    --events::loop_level;
}

// Faces (held as externals) whose windows went without them, still in their screens' panes.
std::vector<u32> gone_faces;

}  // namespace

void window_gone(HWND window) {
    const std::optional<Cell> face = face_of(window);
    if (!face || !face_type_is(*face, "window")) return;
    if (const WindowRecord* record = window_record(window); record && record->closing) return;
    const Cell kept = *face;
    gone_faces.push_back(externals::store(kept));
    const bool owned = owns_loop(kept);
    destroy(kept, true);
    end_loop_of(owned);
    if (owned) PostQuitMessage(0);
}

void take_down_gone_windows() {
    while (!gone_faces.empty()) {
        const u32 slot = gone_faces.front();
        gone_faces.erase(gone_faces.begin());
        static const u32 name = symbol::intern_cstring("take-down");
        Cell take_down;
        context::global_value(name, take_down);
        if (take_down.is(Type::function))
            events::call_engine(word::make_global("take-down"), take_down, externals::cell_at(slot), 1);
        externals::release(slot);
    }
}

// With `empty?` the face's window owned the innermost waiting loop: that loop is made to
// end, and the exit counter ends the loops it was nested in as the level says.
void destroy_view(const Cell&, const Cell* args, Cell& result) {
    const Cell face = args[0];
    destroy(face, true);
    end_loop_of(args[1].is(Type::logic) && as_logic(args[1]).value);
    result = none_cell;
}

void show_window(const Cell&, const Cell* args, Cell& result) {
    result = none_cell;
    const HWND window = args[0].w2;
    if (!IsWindow(window)) return;
    WindowRecord* record = window_record(window);
    const bool coming_up = !IsWindowVisible(window) || (record && record->first_show);
    if (coming_up) {
        events::release_held_press();
        // A window brought up takes the keyboard: a menu open meanwhile (a timer opened
        // the window) closes rather than stay drawn behind it.
        EndMenu();
        if (record) record->first_show = false;
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
    }
    SetForegroundWindow(window);
    const Cell selected = face_field_of(window, face_field::selected);
    if (const HWND focus = selected.is(Type::object) ? get_face_handle(selected) : 0; focus && IsWindow(focus)) {
        SetFocus(focus);
        // The face the window comes up with the focus on is as if tabbed to.
        if (coming_up && IsWindow(focus)) edit_faces::select_on_focus(focus, selected);
    }
    dpi::make_current(dpi::of_window(window));
}

void refresh_window(const Cell&, const Cell* args, Cell& result) {
    UpdateWindow(args[0].w2);
    result = none_cell;
}

}  // namespace zel::gui
