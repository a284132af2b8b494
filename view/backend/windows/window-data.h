// The backend's record of each of its windows, kept in the layer's window data from the
// window's creation until it is destroyed: the face it shows (an index into the externals
// table, whose cell keeps the face alive while the window lives), its cursor, its fonts,
// its drawing state and its geometry. Every item is a plain field of its own type.
#pragma once
#include <memory>
#include <optional>

#include "platform/display/types.h"
#include "runtime/core/cell.h"

namespace zel::gui {

// What a window does while the user moves or sizes it.
enum class Geometry : u8 { still, moving, resizing };

struct WindowRecord {
    // The window was made visible through `visible?` before it was ever shown.
    bool first_show = false;
    // The cursor made from an image by the `cursor` option: destroyed with the window.
    display::HCURSOR cursor_icon = 0;
    // The draw context of a `base` face while its painting runs (the painting owns it).
    void* draw_context = nullptr;
    // The render target or the text layout of the face, released with the window.
    std::shared_ptr<void> render;
    // A `window`'s own copy of the default font at its DPI, deleted with the window.
    display::HFONT window_font = 0;
    // The presses a `base` face has seen without their release (it holds the capture).
    u32 press_count = 0;
    // The cursor shown over the face; 0 for the class's.
    display::HCURSOR cursor = 0;
    // Whether the pointer is over the client area, where the face's cursor shows.
    bool pointer_over_client = false;
    Geometry geometry = Geometry::still;
    // For a `base` face that stands for a caret (its `caret` option): the window the caret
    // shows in, 0 for its own.
    display::HWND caret = 0;
    // The layered helper window of a layered `base` face.
    display::HWND layered_helper = 0;
    // A `window`'s outer origin relative to its client origin, device pixels.
    display::POINT frame_offset;
    // The face's size is a pair! (written back as one).
    bool pair_sizes = false;
    // A `base` face stands for a caret, which goes with its window.
    bool has_caret = false;
    // A `rich-text` face.
    bool rich_text = false;
    // The client origin on the screen, device pixels.
    display::POINT client_origin;
    // A `window`'s monitor and the DPI its faces were laid out at (0 before it was made).
    display::HMONITOR monitor = 0;
    // That monitor's area when the window came to it.
    display::RECT monitor_area;
    display::UINT layout_dpi = 0;
    // The frame control of a `group-box`, the companion that follows the face.
    display::HWND companion = 0;
    // A `base` face's set-up has run: from then on a layered one's picture follows its size.
    bool base_set_up = false;
    // A layered face's last picture handed over (the backend's clock), and whether a change
    // waits for the next one: pictures follow each other at most about 60 times a second.
    display::DWORD layered_at = 0;
    bool layered_since_start = false;
    bool repaint_waiting = false;
    // The off-screen drawing of a `base` face.
    display::HDC offscreen = nullptr;
    // Per-type records (a camera's, a list's), released with the window.
    std::shared_ptr<void> type_record;
    // The window is being closed, and whether it had the activation then.
    bool closing = false;
    bool closed_active = false;
    // The face: a 1-based index into the externals table; 0 when none.
    u32 face = 0;
    // The face's flag bits.
    u32 flags = 0;
    // The `rate` its timer runs at: none, an integer or a time, none of which holds a series.
    Cell rate = none_cell;
};

// The record of a window, or null for a window without one (not the backend's, or gone).
WindowRecord* window_record(display::HWND window);
// The record of a window, made when it has none; null only for a window that is gone.
WindowRecord* attach_window_record(display::HWND window);

// Keeps a copy of the face in the externals table and the record, unless the window shows
// a face already; false for a window without a record.
bool store_face(display::HWND window, const Cell& face);
// The face a window shows, or nothing.
std::optional<Cell> face_of(display::HWND window);
bool has_face(display::HWND window);
// Field `field` (0-based, face-fields.def) of the face a window shows; none without one.
Cell face_field_of(display::HWND window, u32 field);
// Whether the `type` of the face a window shows is the word! `name`.
bool window_face_is(display::HWND window, const char* name);

// The native handle of a face: the value of the handle! at the head of its `state` block;
// 0 when the face has no such state.
u32 get_face_handle(const Cell& face);
bool face_handle_q(const Cell& face);

// Gives up what the record holds for its face as the face's window is destroyed: the
// cursor icon is destroyed, the cursor reset and the externals cell freed. Nothing for a
// window without a record; a second call finds nothing left.
void release_window_record(display::HWND window);

}  // namespace zel::gui
