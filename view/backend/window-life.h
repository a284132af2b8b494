// A face window's showing and its end: show-window brings a window up and gives it the
// keyboard, destroy-view takes a face's windows down (its pane's first), refresh-window
// paints what waits.
#pragma once
#include "runtime/core/cell.h"

namespace zel::gui {

// The routines destroy-view face empty?, show-window id and refresh-window h.
void destroy_view(const Cell& routine, const Cell* args, Cell& result);
void show_window(const Cell& routine, const Cell* args, Cell& result);
void refresh_window(const Cell& routine, const Cell* args, Cell& result);

}  // namespace zel::gui
