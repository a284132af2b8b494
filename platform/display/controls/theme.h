// How the controls look: one table of the system's colours for each part they draw, the
// focus mark and the disabled look, and the colours a parent chooses for a control's text
// through WM_CTLCOLORSTATIC, WM_CTLCOLOREDIT or WM_CTLCOLORLISTBOX.
#pragma once
#include "platform/display/types.h"

namespace zel::display::controls {

enum class Part { face, text, disabled_text, window, frame, frame_light, frame_dark, mark, focus, highlight };
COLORREF theme_colour(Part);

// The colours a control paints with, as its parent answered the WM_CTLCOLOR* message sent
// with the control's context: the fill of its background (the brush answered, or the
// system's: the button face for a static, the window colour for an edit or a list), its text colour,
// and behind its text either nothing (transparent) or `text_background`. A disabled control
// draws its text grey whatever the parent said. `asked` is the window that answers, when it
// is not the control's parent.
struct Colours {
  COLORREF fill = 0, text = 0, text_background = 0;
  bool transparent = false;
};
Colours ctl_colors(HWND control, UINT message, HDC, HWND asked = 0);

// The dotted rectangle of the control that has the keyboard focus.
void draw_focus_mark(HDC, const RECT&);
// A box filled with `fill` inside a one-pixel frame of `frame`, the frame on its edge.
void draw_framed_box(HDC, const RECT&, COLORREF fill, COLORREF frame);
// The sunken edge of a field or a list (WS_EX_CLIENTEDGE), along the inside of `r`: a frame,
// and within it a dark line at the top and left and a light one at the bottom and right.
void draw_client_edge(HDC, const RECT& r);

}  // namespace zel::display::controls
