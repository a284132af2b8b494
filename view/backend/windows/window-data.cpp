/*
 * Ties a window to the face it shows through a record held in the window's data. A record must be
 * attached before a face can be stored. The record holds only an index into the externals table,
 * and face lookups go through that index to the cell. Release clears the index, after which
 * lookups answer as for a window with no face.
 */
#include "view/backend/windows/window-data.h"

#include "platform/display/system.h"
#include "platform/display/window.h"
#include "runtime/core/cell-views.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/word.h"
#include "runtime/memory/externals.h"
#include "view/backend/faces/facets.h"

namespace zel::gui {

WindowRecord* window_record(display::HWND window) {
    // The pointer is borrowed: the window data's shared pointer owns the record, so don't keep it
    // beyond the window's life.
    return display::GetWindowData<WindowRecord>(window).get();
}

WindowRecord* attach_window_record(display::HWND window) {
    if (WindowRecord* record = window_record(window)) return record;
    if (!display::IsWindow(window)) return nullptr;
    display::SetWindowData(window, std::make_shared<WindowRecord>());
    return window_record(window);
}

bool store_face(display::HWND window, const Cell& face) {
    WindowRecord* record = window_record(window);
    if (!record) return false;
    // Storing may grow the externals block, which allocates but never touches the record.
    if (!record->face) record->face = externals::store(face);
    return true;
}

std::optional<Cell> face_of(display::HWND window) {
    const WindowRecord* record = window_record(window);
    if (!record || !record->face) return std::nullopt;
    // Copies the cell out, so the caller holds no pointer into the externals block, which may
    // grow.
    return *externals::cell_at(record->face);
}

bool has_face(display::HWND window) {
    const WindowRecord* record = window_record(window);
    return record && record->face;
}

Cell face_field_of(display::HWND window, u32 field) {
    const std::optional<Cell> face = face_of(window);
    return face ? object_field(*face, field) : none_cell;
}

bool window_face_is(display::HWND window, const char* name) {
    const Cell type = face_field_of(window, face_field::type);
    return type.is(Type::word) && word::is_named(type, name);
}

u32 get_face_handle(const Cell& face) {
    const Cell state = object_field(face, face_field::state);
    // Length is checked first so that the read below has a cell at the block's current index.
    if (!state.is(Type::block) || block::length(state) <= 0) return 0;
    const Cell& head = *block::cell_at(state, as_series(state).index);
    return head.is(Type::handle) ? head.w2 : 0;
}

bool face_handle_q(const Cell& face) { return get_face_handle(face) != 0; }

void release_window_record(display::HWND window) {
    WindowRecord* record = window_record(window);
    if (!record) return;
    if (record->cursor_icon) display::DestroyCursor(record->cursor_icon);
    record->cursor_icon = 0;
    // This may be the icon just destroyed, so it must not stay behind.
    record->cursor = 0;
    externals::release(record->face);
    // With 0 here, face_of can't read the freed cell.
    record->face = 0;
}

}  // namespace zel::gui
