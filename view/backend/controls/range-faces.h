// `slider`, `progress` and `scroller` faces: the layer's trackbar, progress bar and
// scroll-bar control under the classes `ZelSlider`, `ZelProgress` and `ZelScroller`. A
// slider or progress bar counts positions over its length (the larger of its width and
// height): its `data`, a share of 0 to 1, is that part of the length, counted from the
// bottom when the face is taller than wide (an upright slider's trackbar counts from the
// top). A scroller's bar runs 0 to 100: its `data` is the position's share of the range,
// its `selected` the page's; its arrows move it by the share its face's `steps` gives (the
// field after the standard ones, as the scroller style makes it), a page by `selected`.
#pragma once
#include "platform/display/types.h"
#include "runtime/core/cell.h"

namespace zel::gui::range_faces {

// Whether a face is a `slider`, a `progress` or a `scroller`.
bool is_range(const Cell& face);

// The styles a face of these types adds: vertical when it is taller than wide.
display::DWORD styles(const Cell& face, double width, double height);

// The initial state of a new window: the range and position from `data`; a scroller
// without a number in `selected` gets 10%, and its `data` becomes 0.0.
void set_up(display::HWND window, const Cell& face);

// The facets the changed bits name: `size` (a new length, `data` applied anew), `data`,
// and a scroller's `selected` (its page).
void apply(display::HWND window, const Cell& face, u32 changed);

// WM_HSCROLL or WM_VSCROLL from a control to its parent: true when the control is a
// slider's or a scroller's, whose move went into its `data` and raised `change`.
bool scrolled(display::UINT message, display::WPARAM wparam, display::LPARAM lparam);

}  // namespace zel::gui::range_faces
