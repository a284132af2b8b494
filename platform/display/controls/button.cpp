// BUTTON: push buttons (BS_PUSHLIKE check boxes look like them), check boxes with two or
// three states, radio buttons and group boxes. A press and release inside, or Space, clicks:
// an automatic box moves on to its next state, then the parent hears BN_CLICKED; a radio's
// double click sends BN_DOUBLECLICKED. Before a button draws its text the parent is asked
// through NM_CUSTOMDRAW, and may draw the text itself (CDRF_SKIPDEFAULT). A button given an
// image list (button.h) draws the picture of its state centred; with a picture for each
// state it is hot while the pointer is over it.
#include <algorithm>
#include <cmath>

#include "platform/display/compositor.h"
#include "platform/display/controls/button.h"
#include "platform/display/controls/controls.h"
#include "platform/display/controls/theme.h"
#include "platform/display/input.h"
#include "platform/display/message-loop.h"
#include "platform/display/system.h"
#include "platform/display/text.h"
#include "platform/display/window.h"

namespace zel::display::controls {
namespace {

// Keeps one record of press, focus, hover and check state per window, which the message procedure
// changes and the painter reads back. Handlers write that state and invalidate, and a later
// WM_PAINT draws the whole button from it. Mouse and keyboard presses are tracked apart but share
// the pushed look, and both finish in one click routine that updates the check before telling the
// parent. Painting runs background first, then frame or mark, picture, text and focus mark, so
// each step relies on the one before having been drawn.
struct ButtonState {
  WPARAM check = BST_UNCHECKED;
  bool pushed = false;    // drawn held down
  bool tracking = false;  // a press of the mouse is under way
  bool space = false;     // Space is held on it
  bool focused = false;
  bool hot = false;  // the pointer is over it
  BUTTON_IMAGELIST images;
};

DWORD style_of(HWND w) { return static_cast<DWORD>(GetWindowLongPtr(w, GWL_STYLE)); }
DWORD type_of(HWND w) { return style_of(w) & BS_TYPEMASK; }
bool is_check(DWORD type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}
bool is_radio(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }
// Drawn as a push button: a push button, or a box with BS_PUSHLIKE.
bool looks_pushed(HWND w) {
  const DWORD type = type_of(w);
  // Push buttons are found by exclusion: a type that is not a check, radio or group box is drawn
  // as one. paint() deals with group boxes before it asks, so BS_PUSHLIKE has no effect on them
  // there.
  return !(is_check(type) || is_radio(type) || type == BS_GROUPBOX) || (style_of(w) & BS_PUSHLIKE);
}

// 1.0 at 96 DPI and 1.5 at 144, the factor for sizes written in 96 DPI pixels.
double scale(HWND w) { return GetDpiForWindow(w) / 96.0; }

// No erase is asked for, because paint() fills the whole client area itself.
void redraw(HWND w) { InvalidateRect(w, nullptr, 0); }

// A click: an automatic box moves on (a three-state one goes checked, indeterminate,
// unchecked), then the parent hears of it.
void click(HWND w) {
  ButtonState& s = state<ButtonState>(w);
  switch (type_of(w)) {
    case BS_AUTOCHECKBOX: s.check = s.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED; break;
    // Relies on the three check values being 0, 1 and 2, so the remainder brings 2 back to 0.
    case BS_AUTO3STATE: s.check = (s.check + 1) % 3; break;
    // Clicking a checked radio leaves it checked; its check comes off through BM_SETCHECK.
    case BS_AUTORADIOBUTTON: s.check = BST_CHECKED; break;
    default: break;
  }
  redraw(w);
  // Sent after the new check is stored, so a parent that answers with BM_GETCHECK reads the state
  // the click led to.
  notify_parent(w, BN_CLICKED);
}

bool inside(HWND w, LPARAM lp) {
  RECT c;
  GetClientRect(w, &c);
  const int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
  // Right and bottom edges are outside: in a button 20 wide, x = 19 hits and x = 20 misses.
  // Coordinates are signed, so while the mouse is captured a pointer left of the button gives a
  // negative x and misses too.
  return x >= c.left && x < c.right && y >= c.top && y < c.bottom;
}

void set_source(HDC dc, COLORREF c) { set_source_colour(dc, c); }

void fill(HDC dc, const RECT& r, COLORREF c) { FillRect(dc, &r, CreateSolidBrush(c)); }

// The raised (or sunk) frame of a push button, the default one with a dark outer line;
// returns the face within it.
RECT draw_push_frame(HDC dc, const RECT& r, bool down, bool is_default) {
  RECT f = r;
  if (is_default) {
    cairo_save(dc);
    set_source(dc, theme_colour(Part::frame_dark));
    cairo_set_line_width(dc, 1);
    // A line one unit wide centred on a half coordinate covers exactly one row or column of
    // pixels. For a rectangle from 0 to 20 the lines run at 0.5 and 19.5 and fill pixels 0 and 19.
    cairo_rectangle(dc, f.left + 0.5, f.top + 0.5, f.width() - 1, f.height() - 1);
    cairo_stroke(dc);
    cairo_restore(dc);
    // The default frame's outer line takes a pixel on each side, so the face returned is two
    // pixels in rather than one.
    f = {f.left + 1, f.top + 1, f.right - 1, f.bottom - 1};
  }
  const COLORREF light = theme_colour(down ? Part::frame_dark : Part::frame_light);
  const COLORREF dark = theme_colour(down ? Part::frame_light : Part::frame_dark);
  cairo_save(dc);
  cairo_set_line_width(dc, 1);
  set_source(dc, light);
  // The light line covers left and top but stops a pixel short of the bottom left and top right
  // corners. The dark line drawn next covers those, so the two colours meet without overlapping.
  cairo_move_to(dc, f.left + 0.5, f.bottom - 1);
  cairo_line_to(dc, f.left + 0.5, f.top + 0.5);
  cairo_line_to(dc, f.right - 1, f.top + 0.5);
  cairo_stroke(dc);
  set_source(dc, dark);
  cairo_move_to(dc, f.right - 0.5, f.top);
  cairo_line_to(dc, f.right - 0.5, f.bottom - 0.5);
  cairo_line_to(dc, f.left, f.bottom - 0.5);
  cairo_stroke(dc);
  cairo_restore(dc);
  return {f.left + 1, f.top + 1, f.right - 1, f.bottom - 1};
}

// The box of a check box or the circle of a radio at `box`, with its mark.
void draw_mark(HDC dc, const RECT& box, bool radio, WPARAM check, bool pushed, bool enabled) {
  const COLORREF inside_colour = theme_colour(pushed || !enabled ? Part::face : Part::window);
  const COLORREF mark = theme_colour(enabled ? Part::mark : Part::disabled_text);
  const double x = box.left, y = box.top, side = box.width();
  cairo_save(dc);
  cairo_set_line_width(dc, 1);
  if (radio) {
    // Half a pixel is taken off the radius so the outline stays within the box: with a side of 13
    // the radius is 6 and the stroke reaches 6.5.
    const double cx = x + side / 2, cy = y + side / 2, radius = side / 2 - 0.5;
    cairo_arc(dc, cx, cy, radius, 0, 2 * M_PI);
    set_source(dc, inside_colour);
    // Keeps the path, so the outline stroked next follows the same shape.
    cairo_fill_preserve(dc);
    set_source(dc, theme_colour(Part::frame));
    cairo_stroke(dc);
    if (check == BST_CHECKED) {
      cairo_arc(dc, cx, cy, side / 4, 0, 2 * M_PI);
      set_source(dc, mark);
      cairo_fill(dc);
    }
  } else {
    cairo_rectangle(dc, x + 0.5, y + 0.5, side - 1, side - 1);
    set_source(dc, inside_colour);
    cairo_fill_preserve(dc);
    set_source(dc, theme_colour(Part::frame));
    cairo_stroke(dc);
    if (check == BST_CHECKED) {
      // The tick is placed in fractions of the side and so grows with the box, but is never
      // thinner than 1.5: a side of 13 gives 1.625, a side of 10 gives 1.5.
      cairo_set_line_width(dc, std::max(1.5, side / 8));
      cairo_move_to(dc, x + side * 0.22, y + side * 0.52);
      cairo_line_to(dc, x + side * 0.42, y + side * 0.72);
      cairo_line_to(dc, x + side * 0.78, y + side * 0.28);
      set_source(dc, mark);
      cairo_stroke(dc);
    } else if (check == BST_INDETERMINATE) {
      const double inset = side * 0.25;
      cairo_rectangle(dc, x + inset, y + inset, side - 2 * inset, side - 2 * inset);
      set_source(dc, theme_colour(Part::disabled_text));
      cairo_fill(dc);
    }
  }
  cairo_restore(dc);
}

// DrawText's format for the text from the BS_ alignments, with the type's defaults.
UINT text_format(DWORD style, bool push) {
  UINT format = 0;
  // BS_CENTER holds both the left and right bits, and BS_VCENTER both the top and bottom ones, so
  // each serves as a mask and the result is compared whole. No bits set means the type's default:
  // centred across for a push look, left for a box, and centred down for both.
  const DWORD across = style & BS_CENTER, down = style & BS_VCENTER;
  if (across == BS_CENTER || (!across && push)) format |= DT_CENTER;
  else if (across == BS_RIGHT) format |= DT_RIGHT;
  // Returns before the vertical alignment, which DrawText applies to single lines alone.
  if (style & BS_MULTILINE) return format | DT_WORDBREAK;
  format |= DT_SINGLELINE;
  if (down == BS_TOP) return format;
  return format | (down == BS_BOTTOM ? DT_BOTTOM : DT_VCENTER);
}

// Asks the parent whether it draws the text itself.
bool parent_draws_text(HWND w, HDC dc, const RECT& r, const ButtonState& s) {
  const HWND parent = GetParent(w);
  if (!parent) return false;
  NMCUSTOMDRAW draw;
  draw.hdr = {w, static_cast<UINT_PTR>(GetWindowLongPtr(w, GWLP_ID)), NM_CUSTOMDRAW};
  draw.dwDrawStage = CDDS_PREPAINT;
  draw.hdc = dc;
  draw.rc = r;
  draw.uItemState = (s.pushed ? CDIS_SELECTED : 0) | (IsWindowEnabled(w) ? 0 : CDIS_DISABLED) |
                    (s.check == BST_CHECKED ? CDIS_CHECKED : 0) | (s.focused ? CDIS_FOCUS : 0);
  // The structure lives on this stack frame, so the parent may use it, and the context in it, just
  // until SendMessage returns. Background, frame or mark, and picture are already drawn by then,
  // and the parent's text goes over them.
  return SendMessage(parent, WM_NOTIFY, draw.hdr.idFrom, reinterpret_cast<LPARAM>(&draw)) & CDRF_SKIPDEFAULT;
}

// The rectangle is taken by value, so the caller's copy stays as it was whatever DrawText does to
// its own.
void draw_text(HWND w, HDC dc, const std::u16string& text, RECT r, UINT format, COLORREF colour) {
  set_source(dc, colour);
  DrawText(dc, text, &r, format, font_of(w));
}

void paint_group_box(HWND w, HDC dc, const RECT& client, const std::u16string& text) {
  const Colours colours = ctl_colors(w, WM_CTLCOLORSTATIC, dc);
  fill(dc, client, colours.fill);
  TEXTMETRIC tm;
  GetTextMetrics(font_of(w), &tm);
  // The frame's top line runs through the middle of the caption: a text height of 16 puts it at
  // 8.5. Without a caption the frame starts at the top edge.
  const double top = text.empty() ? 0 : tm.tmHeight / 2.0;
  cairo_save(dc);
  cairo_set_line_width(dc, 1);
  set_source(dc, theme_colour(Part::frame));
  cairo_rectangle(dc, client.left + 0.5, client.top + top + 0.5, client.width() - 1, client.height() - top - 1);
  cairo_stroke(dc);
  cairo_restore(dc);
  if (text.empty()) return;
  const LONG indent = static_cast<LONG>(std::lround(8 * scale(w)));
  RECT label{indent, 0, client.right - indent, tm.tmHeight};
  // Measures only, shrinking the label to its text so that the gap cut in the frame fits it.
  DrawText(dc, text, &label, DT_SINGLELINE | DT_CALCRECT, font_of(w));
  // The gap is two pixels wider than the text on each side. With an indent of 8 and text 40 wide,
  // 6 to 50 is filled over the frame line, and the text then starts at 8 again.
  label.left -= 2, label.right = std::min(label.right + 2, client.right - indent);
  // A transparent caption still needs a solid fill here, or the frame line would run through the
  // letters.
  fill(dc, label, colours.transparent ? colours.fill : colours.text_background);
  label.left += 2;
  draw_text(w, dc, text, label, DT_SINGLELINE, colours.text);
}

// The picture of the button's state, centred in `box` and cut to its face, so that a picture
// larger than the button leaves its frame whole: a list of one picture shows it in every state.
void draw_picture(HDC dc, const ButtonState& s, const RECT& box, const RECT& face, bool down, bool enabled,
                  bool defaulted) {
  int state = PBS_NORMAL;
  // The first match wins: disabled hides pressed, pressed hides hot, and hot hides defaulted.
  if (!enabled) state = PBS_DISABLED;
  else if (down) state = PBS_PRESSED;
  else if (s.hot) state = PBS_HOT;
  else if (defaulted) state = PBS_DEFAULTED;
  // States count from 1 and pictures from 0. A list too short for the state falls back to its
  // first picture: with four pictures, the defaulted state (5) shows picture 0.
  const int index = state <= ImageList_GetImageCount(s.images.himl) ? state - 1 : 0;
  int cx = 0, cy = 0;
  ImageList_GetIconSize(s.images.himl, &cx, &cy);
  cairo_save(dc);
  // A button smaller than its frame has a face of negative size; zero makes the clip empty instead
  // of a rectangle turned the other way.
  cairo_rectangle(dc, face.left, face.top, std::max<LONG>(face.width(), 0), std::max<LONG>(face.height(), 0));
  cairo_clip(dc);
  ImageList_Draw(s.images.himl, index, dc, box.left + (box.width() - cx) / 2, box.top + (box.height() - cy) / 2,
                 ILD_NORMAL);
  cairo_restore(dc);
}

void paint(HWND w) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w, &ps);
  if (!dc) return;
  ButtonState& s = state<ButtonState>(w);
  const DWORD style = style_of(w), type = style & BS_TYPEMASK;
  const bool enabled = IsWindowEnabled(w);
  RECT client;
  GetClientRect(w, &client);
  const std::u16string text = access_caption(GetWindowText(w)).text;
  if (type == BS_GROUPBOX) {
    paint_group_box(w, dc, client, text);
    EndPaint(w, &ps);
    return;
  }
  const bool push = looks_pushed(w);
  // A push-like box that is checked stays down after the mouse is released.
  const bool down = s.pushed || (push && (is_check(type) || is_radio(type)) && s.check == BST_CHECKED);
  RECT text_box = client, face = client;
  COLORREF text_colour = theme_colour(enabled ? Part::text : Part::disabled_text);
  if (push) {
    fill(dc, client, theme_colour(Part::face));
    face = draw_push_frame(dc, client, down, type == BS_DEFPUSHBUTTON || s.focused);
    const LONG inset = static_cast<LONG>(std::lround(4 * scale(w)));
    text_box = {client.left + inset, client.top + inset, client.right - inset, client.bottom - inset};
    // Text and picture move one pixel right and down with the pressed face.
    if (down) text_box = {text_box.left + 1, text_box.top + 1, text_box.right + 1, text_box.bottom + 1};
  } else {
    const Colours colours = ctl_colors(w, WM_CTLCOLORSTATIC, dc);
    fill(dc, client, colours.fill);
    text_colour = colours.text;
    // The mark is 13 pixels and the text starts at 16 at 96 DPI, a gap of 3; at 144 DPI these
    // round to 20 and 24.
    const LONG side = static_cast<LONG>(std::lround(13 * scale(w)));
    const LONG top = (client.height() - side) / 2;
    draw_mark(dc, {client.left, top, client.left + side, top + side}, is_radio(type), s.check, s.pushed, enabled);
    text_box.left += static_cast<LONG>(std::lround(16 * scale(w)));
  }
  if (ImageList_GetImageCount(s.images.himl) > 0) {
    draw_picture(dc, s, text_box, face, down, enabled, type == BS_DEFPUSHBUTTON || s.focused);
    // With BS_BITMAP the picture stands alone: no text, no focus mark, and the parent is not
    // asked. Without it the text is drawn over the picture.
    if (style & BS_BITMAP) {
      EndPaint(w, &ps);
      return;
    }
  }
  if (!parent_draws_text(w, dc, client, s)) {
    const UINT format = text_format(style, push);
    draw_text(w, dc, text, text_box, format, text_colour);
    if (s.focused && !text.empty()) {
      RECT mark = text_box;
      if (!push) {
        DrawText(dc, text, &mark, (format & ~(DT_CENTER | DT_RIGHT)) | DT_CALCRECT, font_of(w));
        const LONG height = mark.height();
        // The measured height is centred in the client area, then a pixel is added around: text 14
        // high in a client 20 high gives 3 to 17, and the mark runs from 2 to 18.
        mark.top = (client.height() - height) / 2, mark.bottom = mark.top + height;
        mark = {mark.left - 1, mark.top - 1, std::min(mark.right + 1, client.right), mark.bottom + 1};
      } else {
        mark = {client.left + 3, client.top + 3, client.right - 3, client.bottom - 3};
      }
      draw_focus_mark(dc, mark);
    }
  }
  EndPaint(w, &ps);
}

}  // namespace

LRESULT button_proc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  // Read afresh for each message, so a changed style takes effect with the next one.
  const DWORD type = type_of(w);
  switch (message) {
    case WM_PAINT: paint(w); return 0;
    // Reports the background as erased, since paint() covers it.
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT: return set_font(w, wp, lp);
    case WM_GETFONT: return font_of(w);
    case WM_SETTEXT: {
      // The new text is stored first, as paint() reads it back with GetWindowText.
      const LRESULT done = DefWindowProc(w, message, wp, lp);
      redraw(w);
      return done;
    }
    case WM_ENABLE: redraw(w); return 0;
    case WM_LBUTTONDBLCLK:
      if (is_radio(type)) notify_parent(w, BN_DOUBLECLICKED);
      // The second press of a double click arrives as this message in place of WM_LBUTTONDOWN, so
      // it must start a press as well. An automatic check box double clicked thus toggles twice
      // and ends as it began.
      [[fallthrough]];
    case WM_LBUTTONDOWN: {
      if (type == BS_GROUPBOX) return 0;
      ButtonState& s = state<ButtonState>(w);
      s.tracking = s.pushed = true;
      // Capture brings the moves and the release here even when the pointer has left the button,
      // which the tracking below depends on.
      SetCapture(w);
      if (GetFocus() != w) SetFocus(w);
      redraw(w);
      return 0;
    }
    case WM_MOUSEMOVE: {
      ButtonState& s = state<ButtonState>(w);
      // Only a list of pictures for each state shows the pointer over the button.
      if (!s.hot && ImageList_GetImageCount(s.images.himl) > 1) {
        s.hot = true;
        TRACKMOUSEEVENT leave;
        leave.dwFlags = TME_LEAVE;
        leave.hwndTrack = w;
        // A leave request is spent once WM_MOUSELEAVE comes, so it is made again each time the
        // button turns hot.
        TrackMouseEvent(&leave);
        redraw(w);
      }
      // While the press lasts the button pops up when the pointer leaves and goes down again when
      // it returns, redrawn just at the crossing.
      if (s.tracking && s.pushed != inside(w, lp)) {
        s.pushed = !s.pushed;
        redraw(w);
      }
      return 0;
    }
    case WM_MOUSELEAVE: {
      ButtonState& s = state<ButtonState>(w);
      if (s.hot) redraw(w);
      s.hot = false;
      return 0;
    }
    case WM_LBUTTONUP: {
      ButtonState& s = state<ButtonState>(w);
      if (!s.tracking) return 0;
      // Cleared before the capture is released, so the WM_CAPTURECHANGED that follows finds no
      // press to cancel.
      s.tracking = s.pushed = false;
      ReleaseCapture();
      redraw(w);
      if (inside(w, lp)) click(w);
      return 0;
    }
    case WM_CAPTURECHANGED: {
      ButtonState& s = state<ButtonState>(w);
      // Capture lost in the middle of a press cancels it without a click.
      if (s.tracking) {
        s.tracking = s.pushed = false;
        redraw(w);
      }
      return 0;
    }
    case WM_KEYDOWN:
      if (wp == VK_SPACE && type != BS_GROUPBOX) {
        ButtonState& s = state<ButtonState>(w);
        s.space = s.pushed = true;
        redraw(w);
        return 0;
      }
      return DefWindowProc(w, message, wp, lp);
    case WM_KEYUP:
      if (wp == VK_SPACE) {
        ButtonState& s = state<ButtonState>(w);
        // A Space pressed elsewhere and released here does not click.
        if (!s.space) return 0;
        s.space = s.pushed = false;
        click(w);
        return 0;
      }
      return DefWindowProc(w, message, wp, lp);
    case WM_SETFOCUS: state<ButtonState>(w).focused = true; redraw(w); return 0;
    case WM_KILLFOCUS: {
      ButtonState& s = state<ButtonState>(w);
      s.focused = s.space = false;
      // Losing focus drops a Space press without a click, but a mouse press under way keeps its
      // look, as it ends through the release or the loss of capture.
      if (!s.tracking) s.pushed = false;
      redraw(w);
      return 0;
    }
    case BM_GETCHECK: return static_cast<LRESULT>(state<ButtonState>(w).check);
    case BM_SETCHECK: {
      ButtonState& s = state<ButtonState>(w);
      // A two-state box takes indeterminate as checked.
      const WPARAM check = wp == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE ? BST_CHECKED : wp;
      // Values above indeterminate are ignored, and the parent is not notified, unlike after a
      // click.
      if (check <= BST_INDETERMINATE && check != s.check) {
        s.check = check;
        redraw(w);
      }
      return 0;
    }
    case BM_GETSTATE: {
      const ButtonState& s = state<ButtonState>(w);
      // The check value sits in the low bits with flags above it: checked and focused gives 1 | 8
      // = 9.
      return static_cast<LRESULT>(s.check | (s.pushed ? BST_PUSHED : 0) | (s.focused ? BST_FOCUS : 0));
    }
    // Changes the look alone: no press is tracked, so a mouse release after it does not click.
    case BM_SETSTATE: state<ButtonState>(w).pushed = wp != 0; redraw(w); return 0;
    case BM_CLICK: click(w); return 0;
    case BCM_SETIMAGELIST: {
      const auto* given = reinterpret_cast<const BUTTON_IMAGELIST*>(lp);
      if (!given) return 0;
      // The structure is copied, so the sender's need not outlast the call.
      state<ButtonState>(w).images = *given;
      redraw(w);
      return 1;
    }
    case BCM_GETIMAGELIST: {
      auto* out = reinterpret_cast<BUTTON_IMAGELIST*>(lp);
      if (!out) return 0;
      *out = state<ButtonState>(w).images;
      return 1;
    }
    default: return DefWindowProc(w, message, wp, lp);
  }
}

}  // namespace zel::display::controls
