// A face window's showing and its end: show-window brings a window up and gives it the
// keyboard, destroy-view takes a face's windows down (its pane's first), refresh-window
// paints what waits.
#pragma once
#include "platform/display/types.h"
#include "runtime/core/cell.h"

namespace zel::gui {

// The routines destroy-view face empty?, show-window id and refresh-window h.
void destroy_view(const Cell& routine, const Cell* args, Cell& result);
void show_window(const Cell& routine, const Cell* args, Cell& result);
void refresh_window(const Cell& routine, const Cell* args, Cell& result);

// A face's window that goes without its face letting go of it (destroyed with the window
// that owns it, or by the display): the face's windows are taken down at once and a loop it
// owned ends; the face leaves its screen's pane, as `unview` would take it, when the loop
// next looks (take_down_gone_windows), outside the destruction.
void window_gone(display::HWND window);
void take_down_gone_windows();

}  // namespace zel::gui
