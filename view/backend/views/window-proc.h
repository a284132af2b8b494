// The procedures of the backend's own window classes: they keep a face's `offset` and `size`
// in step with its window, and raise the events of activation, closing, scrolling and
// geometry through the event dispatcher.
#pragma once
#include "platform/display/types.h"
#include "runtime/core/cell.h"

namespace zel::gui {

// A `window`'s face takes the size of its client area, quietly.
void read_client_size(display::HWND window);
// The face's `size` in device pixels, with the frame for a `window`, whose size is its client
// area's; the window's sizes are written back in the kind the face now holds.
display::SIZE device_size(display::HWND window, const Cell& face, bool is_window);

// `ZelWindow` and `ZelPanel`.
display::LRESULT window_proc(display::HWND, display::UINT, display::WPARAM, display::LPARAM);
// `ZelBase`: `base` and `rich-text` faces, which hold the mouse while a button is down.
display::LRESULT base_proc(display::HWND, display::UINT, display::WPARAM, display::LPARAM);
// `ZelBaseInternal`: a helper that takes no input and never activates.
display::LRESULT base_internal_proc(display::HWND, display::UINT, display::WPARAM, display::LPARAM);

}  // namespace zel::gui
