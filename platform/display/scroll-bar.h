// Scroll bars: the parts of a bar laid out from its SCROLLINFO (an arrow button at each end,
// the track and the thumb), their drawing, and the tracking of a press, which sends the
// WM_HSCROLL or WM_VSCROLL codes Windows sends. A window's own bars (SB_HORZ, SB_VERT), in
// its non-client area, are drawn into its picture and tell the window itself; a scroll-bar
// control (SB_CTL: the whole client area of a SCROLLBAR window) is drawn by its own paint
// and tells its parent, with its handle.
#pragma once
#include <cairo.h>

#include "platform/display/types.h"

namespace zel::display {
struct Window;
}

namespace zel::display::scroll_bar {

enum class Part { none, line_up, page_up, thumb, page_down, line_down };

// Where the parts of a bar lie, along it from its start.
struct Layout {
  RECT bar;
  bool vertical = true;
  bool enabled = false;  // the range is larger than a page: the bar scrolls
  int length = 0;        // along the bar
  int arrow = 0;         // each arrow button's length
  int thumb_start = 0, thumb_length = 0;  // no thumb: length 0 (a disabled or too short bar)
};

// A bar in `bar` whose thumb stands at `position`.
Layout layout(const RECT& bar, bool vertical, const SCROLLINFO&, int position);
// The part at a point of the bar's coordinates (none outside it).
Part hit(const Layout&, POINT);
// The position that puts the thumb's start at `thumb_start` along the bar, in the range.
int position_at(const Layout&, const SCROLLINFO&, int thumb_start);
// Draws the bar, `pressed` drawn held down.
void draw(cairo_t*, const Layout&, Part pressed);

// A window's own bar (SB_HORZ or SB_VERT) in its client coordinates; empty when not shown.
RECT own_bar_rect(const Window&, int bar);
// Draws a scroll-bar control's bar over its client area (disabled, it has no thumb).
void draw_control(HDC, HWND);
// The own bar under a point of the screen: HTVSCROLL, HTHSCROLL, or HTNOWHERE.
int own_bar_at(HWND, POINT screen);
// Draws a window's shown own bars, the context's origin at its client origin.
void draw_own_bars(cairo_t*, const Window&);

// A left press on a window's own bar, or on a scroll-bar control (SB_CTL), at a screen point:
// the part pressed sends its code at once (a held arrow or track again and again), the thumb
// follows the pointer with the mouse captured, until the release ends it with SB_ENDSCROLL.
void begin_tracking(HWND, int bar, POINT screen);
// While a press is tracked, the mouse's messages drive it instead of reaching windows: true
// when the message was taken.
bool track_input(const MSG&);
// Whether the thumb of a window's bar is being dragged (its track position then differs
// from its position).
bool thumb_held(HWND, int bar);
// The window is going: a press on its bars ends without a word.
void forget_window(HWND);

}  // namespace zel::display::scroll_bar
