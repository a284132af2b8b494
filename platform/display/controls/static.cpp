// STATIC: a text in the colours its parent chooses (WM_CTLCOLORSTATIC), aligned by its
// style, wrapped at words unless centred on one line or shortened with "...".
#include <algorithm>

#include "platform/display/controls/controls.h"
#include "platform/display/controls/theme.h"
#include "platform/display/compositor.h"
#include "platform/display/message-loop.h"
#include "platform/display/text.h"
#include "platform/display/window.h"

namespace zel::display::controls {
namespace {

// SS_CENTERIMAGE wins over SS_ENDELLIPSIS, and either one turns word wrapping off. SS_RIGHT with
// SS_CENTERIMAGE, for example, gives right-aligned text on one vertically centred line. Types
// other than left, centre and right get no wrapping.
UINT text_format(DWORD style) {
  UINT format = DT_EXPANDTABS;
  const DWORD type = style & SS_TYPEMASK;
  if (type == SS_CENTER) format |= DT_CENTER;
  if (type == SS_RIGHT) format |= DT_RIGHT;
  if (style & SS_CENTERIMAGE)
    format |= DT_SINGLELINE | DT_VCENTER;
  else if (style & SS_ENDELLIPSIS)
    format |= DT_END_ELLIPSIS;
  else if (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT)
    format |= DT_WORDBREAK;
  return format;
}

void paint(HWND w) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w, &ps);
  if (!dc) return;
  // Asked before anything is drawn, since the answer decides the fill, the text colour and whether
  // the text has a background of its own.
  const Colours colours = ctl_colors(w, WM_CTLCOLORSTATIC, dc);
  RECT client;
  GetClientRect(w, &client);
  FillRect(dc, &client, CreateSolidBrush(colours.fill));
  const DWORD style = static_cast<DWORD>(GetWindowLongPtr(w, GWL_STYLE));
  // The access key's mark stays hidden until the keyboard is used, as the system's does.
  const std::u16string text =
      style & SS_NOPREFIX ? GetWindowText(w) : access_caption(GetWindowText(w)).text;
  const UINT format = text_format(style);
  const HFONT font = font_of(w);
  if (!colours.transparent && !text.empty()) {
    RECT behind = client;
    // DT_CALCRECT measures the text without drawing it, using the same format as the real drawing
    // below so that both break lines alike.
    DrawText(dc, text, &behind, format | DT_CALCRECT, font);
    const LONG width = std::min(behind.width(), client.width()), height = behind.height();
    // The measured box has to be aligned by hand to lie under the text: 80 pixels of text centred
    // in 200 start at 60. Limiting the width to the client's keeps x from going negative.
    const LONG x = format & DT_CENTER ? (client.width() - width) / 2 : format & DT_RIGHT ? client.width() - width : 0;
    const LONG y = format & DT_VCENTER ? (client.height() - height) / 2 : 0;
    behind = {x, y, x + width, y + height};
    FillRect(dc, &behind, CreateSolidBrush(colours.text_background));
  }
  set_source_colour(dc, colours.text);
  RECT box = client;
  DrawText(dc, text, &box, format, font);
  EndPaint(w, &ps);
}

}  // namespace

LRESULT static_proc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_PAINT: paint(w); return 0;
    case WM_ERASEBKGND: return 1;  // the paint fills it
    case WM_SETFONT: return set_font(w, wp, lp);
    case WM_GETFONT: return font_of(w);
    case WM_SETTEXT: {
      // The new text has to be stored before the repaint, because paint reads it back with
      // GetWindowText.
      const LRESULT done = DefWindowProc(w, message, wp, lp);
      InvalidateRect(w, nullptr, 1);
      return done;
    }
    case WM_ENABLE: InvalidateRect(w, nullptr, 1); return 0;
    default: return DefWindowProc(w, message, wp, lp);
  }
}

}  // namespace zel::display::controls
