/*
 * Maps the parts of a control to system colours, asks a window for a control's colours and draws
 * frames and the focus mark with cairo. ctl_colors puts defaults in the context, lets the window
 * that answers change them during SendMessage, then reads them back, so the context itself carries
 * the answer. The drawing functions put back cairo's state before they return, and skip a
 * rectangle too small for their lines.
 */
#include "platform/display/controls/theme.h"

#include "platform/display/compositor.h"
#include "platform/display/dc-attributes.h"
#include "platform/display/message-loop.h"
#include "platform/display/system.h"
#include "platform/display/window.h"

namespace zel::display::controls {
namespace {

struct ThemeRow {
  Part part;
  int system_colour;
};
const ThemeRow theme_table[] = {
    {Part::face, COLOR_BTNFACE},        {Part::text, COLOR_BTNTEXT},         {Part::disabled_text, COLOR_GRAYTEXT},
    {Part::window, COLOR_WINDOW},       {Part::frame, COLOR_BTNSHADOW},      {Part::frame_light, COLOR_BTNHIGHLIGHT},
    {Part::frame_dark, COLOR_3DDKSHADOW}, {Part::mark, COLOR_WINDOWTEXT},    {Part::focus, COLOR_WINDOWTEXT},
    {Part::highlight, COLOR_HIGHLIGHT},
};

}  // namespace

COLORREF theme_colour(Part part) {
  for (const ThemeRow& row : theme_table)
    if (row.part == part) return GetSysColor(row.system_colour);
  // Reached only by a part without a row in the table, which then comes out black.
  return 0;
}

Colours ctl_colors(HWND control, UINT message, HDC dc, HWND asked) {
  const bool edit = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
  const COLORREF background = edit ? theme_colour(Part::window) : theme_colour(Part::face);
  // The defaults go in before the window is asked, because a context keeps its attributes from one
  // use to the next; an answer that sets nothing leaves these to be read back.
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, background);
  SetBkMode(dc, OPAQUE);
  HBRUSH brush = 0;
  if (HWND parent = asked ? asked : GetParent(control))
    brush = static_cast<HBRUSH>(SendMessage(parent, message, reinterpret_cast<WPARAM>(dc), control));
  Colours out;
  out.fill = brush ? brush_colour(dc, brush) : background;
  out.text = IsWindowEnabled(control) ? GetTextColor(dc) : theme_colour(Part::disabled_text);
  out.text_background = GetBkColor(dc);
  out.transparent = GetBkMode(dc) == TRANSPARENT;
  return out;
}

void draw_focus_mark(HDC dc, const RECT& r) {
  if (!dc || r.width() < 2 || r.height() < 2) return;
  cairo_save(dc);
  set_source_colour(dc, theme_colour(Part::focus));
  const double dash = 1.0;
  // One length serves for both dash and gap: a pixel on, a pixel off.
  cairo_set_dash(dc, &dash, 1, 0);
  cairo_set_line_width(dc, 1);
  // The half pixel puts the line on whole pixels: with left 10 and width 20 the path runs from
  // 10.5 to 29.5, and the stroke covers pixels 10 to 29.
  cairo_rectangle(dc, r.left + 0.5, r.top + 0.5, r.width() - 1, r.height() - 1);
  cairo_stroke(dc);
  cairo_restore(dc);
}

void draw_framed_box(HDC dc, const RECT& r, COLORREF fill, COLORREF frame) {
  if (!dc || r.width() < 1 || r.height() < 1) return;
  cairo_save(dc);
  cairo_rectangle(dc, r.left, r.top, r.width(), r.height());
  set_source_colour(dc, fill);
  // The fill covers the whole box, so the frame has to be stroked after it.
  cairo_fill(dc);
  set_source_colour(dc, frame);
  cairo_set_line_width(dc, 1);
  cairo_rectangle(dc, r.left + 0.5, r.top + 0.5, r.width() - 1, r.height() - 1);
  cairo_stroke(dc);
  cairo_restore(dc);
}

void draw_client_edge(HDC dc, const RECT& r) {
  if (!dc || r.width() < 4 || r.height() < 4) return;
  cairo_save(dc);
  cairo_set_line_width(dc, 1);
  set_source_colour(dc, theme_colour(Part::frame));
  cairo_rectangle(dc, r.left + 0.5, r.top + 0.5, r.width() - 1, r.height() - 1);
  cairo_stroke(dc);
  // One pixel inside the frame: with left 0 and right 10 the inner lines lie at 1.5 and 8.5, on
  // pixels 1 and 8.
  const double left = r.left + 1.5, top = r.top + 1.5, right = r.right - 1.5, bottom = r.bottom - 1.5;
  set_source_colour(dc, theme_colour(Part::frame_dark));
  cairo_move_to(dc, left, bottom);
  cairo_line_to(dc, left, top);
  cairo_line_to(dc, right, top);
  cairo_stroke(dc);
  set_source_colour(dc, theme_colour(Part::frame_light));
  cairo_move_to(dc, right, top + 1);
  cairo_line_to(dc, right, bottom);
  cairo_line_to(dc, left + 1, bottom);
  cairo_stroke(dc);
  cairo_restore(dc);
}

}  // namespace zel::display::controls
