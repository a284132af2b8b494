#include "platform/display/controls/trackbar.h"

#include <algorithm>
#include <cmath>

#include "platform/display/compositor.h"
#include "platform/display/controls/controls.h"
#include "platform/display/controls/theme.h"
#include "platform/display/input.h"
#include "platform/display/message-loop.h"
#include "platform/display/system.h"
#include "platform/display/window.h"

namespace zel::display::controls {
namespace {

// A press beside the thumb pages again after a first pause, then at this pace.
constexpr UINT first_repeat_delay = 400, repeat_interval = 100;
constexpr UINT_PTR repeat_timer = 1;

struct TrackbarState {
  int minimum = 0, maximum = 100, position = 0;
  int line = 1;
  bool focused = false;
  bool dragging = false;  // the thumb follows the pointer
  int grab = 0;           // where the pointer took the thumb, from its centre, along the channel
  int paging = 0;         // a press beside the thumb pages: -1 towards the minimum, +1 beyond
  POINT pointer;          // the pointer's last place while pressed, client coordinates
};

DWORD style_of(HWND w) { return static_cast<DWORD>(GetWindowLongPtr(w, GWL_STYLE)); }
bool vertical(HWND w) { return (style_of(w) & TBS_VERT) != 0; }

// A page is a fifth of the range.
int page_of(const TrackbarState& s) { return std::max(1, (s.maximum - s.minimum) / 5); }

// Where things lie along the channel and across it: the channel runs from `start` for
// `length`, the thumb (`thumb_along` by `thumb_across`) centred on its position.
struct Geometry {
  int start = 0, length = 0;
  int across = 0;  // the control's size across the channel
  int thumb_along = 0, thumb_across = 0;
};

Geometry geometry(HWND w) {
  RECT c;
  GetClientRect(w, &c);
  const double scale = GetDpiForWindow(w) / 96.0;
  const bool v = vertical(w);
  const int along = v ? c.height() : c.width();
  Geometry g;
  g.across = v ? c.width() : c.height();
  g.thumb_along = static_cast<int>(std::lround(11 * scale));
  g.thumb_across = std::min(g.across - 4, static_cast<int>(std::lround(20 * scale)));
  g.start = g.thumb_along / 2 + 2;
  g.length = std::max(0, along - 2 * g.start);
  return g;
}

int centre_of(const Geometry& g, const TrackbarState& s) {
  const int span = s.maximum - s.minimum;
  if (span <= 0) return g.start;
  return g.start + static_cast<int>(std::lround(static_cast<double>(s.position - s.minimum) * g.length / span));
}

// The position whose thumb centre is nearest to `at` along the channel.
int position_at(const Geometry& g, const TrackbarState& s, int at) {
  if (g.length <= 0) return s.minimum;
  const double share = std::clamp(static_cast<double>(at - g.start) / g.length, 0.0, 1.0);
  return s.minimum + static_cast<int>(std::lround(share * (s.maximum - s.minimum)));
}

int along(HWND w, POINT p) { return vertical(w) ? p.y : p.x; }

RECT thumb_rect(HWND w, const Geometry& g, const TrackbarState& s) {
  const int centre = centre_of(g, s);
  const int from = centre - g.thumb_along / 2, side = (g.across - g.thumb_across) / 2;
  return vertical(w) ? RECT{side, from, side + g.thumb_across, from + g.thumb_along}
                     : RECT{from, side, from + g.thumb_along, side + g.thumb_across};
}

void redraw(HWND w) { InvalidateRect(w, nullptr, 0); }
bool& focus_of(HWND w) { return state<TrackbarState>(w).focused; }

void notify(HWND w, WPARAM code) {
  const HWND parent = GetParent(w);
  if (!parent) return;
  const TrackbarState& s = state<TrackbarState>(w);
  const int position = code == TB_THUMBTRACK || code == TB_THUMBPOSITION ? s.position : 0;
  SendMessage(parent, vertical(w) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(static_cast<int>(code), position),
              static_cast<LPARAM>(w));
}

// Moves the thumb to a position (kept in the range) and tells the parent with `code`.
void move_to(HWND w, int position, WPARAM code) {
  TrackbarState& s = state<TrackbarState>(w);
  position = std::clamp(position, s.minimum, s.maximum);
  if (position != s.position) {
    s.position = position;
    redraw(w);
  }
  notify(w, code);
}

// One page towards the pointer while the thumb has not reached it.
void page(HWND w) {
  TrackbarState& s = state<TrackbarState>(w);
  const Geometry g = geometry(w);
  const int at = along(w, s.pointer), centre = centre_of(g, s);
  if (s.paging < 0 && at < centre - g.thumb_along / 2)
    move_to(w, s.position - page_of(s), TB_PAGEUP);
  else if (s.paging > 0 && at >= centre + (g.thumb_along + 1) / 2)
    move_to(w, s.position + page_of(s), TB_PAGEDOWN);
}

void repeat(HWND w, UINT, UINT_PTR, DWORD) {
  if (!state<TrackbarState>(w).paging) {
    KillTimer(w, repeat_timer);
    return;
  }
  SetTimer(w, repeat_timer, repeat_interval, repeat);
  page(w);
}

void press(HWND w, POINT p) {
  if (GetFocus() != w) SetFocus(w);
  TrackbarState& s = state<TrackbarState>(w);
  const Geometry g = geometry(w);
  const int at = along(w, p), centre = centre_of(g, s);
  s.pointer = p;
  SetCapture(w);
  if (std::abs(at - centre) <= g.thumb_along / 2) {
    s.dragging = true;
    s.grab = at - centre;
    redraw(w);
    return;
  }
  s.paging = at < centre ? -1 : 1;
  SetTimer(w, repeat_timer, first_repeat_delay, repeat);
  page(w);
}

// The press ends: a dragged thumb says where it stays, then the parent hears the end.
void end_press(HWND w) {
  TrackbarState& s = state<TrackbarState>(w);
  if (!s.dragging && !s.paging) return;
  const bool dragged = s.dragging;
  s.dragging = false;
  s.paging = 0;
  KillTimer(w, repeat_timer);
  if (GetCapture() == w) ReleaseCapture();
  redraw(w);
  if (dragged) notify(w, TB_THUMBPOSITION);
  notify(w, TB_ENDTRACK);
}

// The keys that move the thumb, with the position they go to and the code they send; false
// for the others.
bool key_move(HWND w, WPARAM key, int& position, WPARAM& code) {
  const TrackbarState& s = state<TrackbarState>(w);
  const bool down_is_left = style_of(w) & TBS_DOWNISLEFT;
  int step = 0;
  switch (key) {
    case VK_LEFT: step = -1; break;
    case VK_RIGHT: step = 1; break;
    case VK_UP: step = down_is_left ? 1 : -1; break;
    case VK_DOWN: step = down_is_left ? -1 : 1; break;
    case VK_PRIOR: position = s.position - page_of(s), code = TB_PAGEUP; return true;
    case VK_NEXT: position = s.position + page_of(s), code = TB_PAGEDOWN; return true;
    case VK_HOME: position = s.minimum, code = TB_TOP; return true;
    case VK_END: position = s.maximum, code = TB_BOTTOM; return true;
    default: return false;
  }
  position = s.position + step * s.line;
  code = step < 0 ? TB_LINEUP : TB_LINEDOWN;
  return true;
}

void paint(HWND w) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w, &ps);
  if (!dc) return;
  const TrackbarState& s = state<TrackbarState>(w);
  const bool enabled = IsWindowEnabled(w);
  RECT client;
  GetClientRect(w, &client);
  FillRect(dc, &client, CreateSolidBrush(ctl_colors(w, WM_CTLCOLORSTATIC, dc).fill));
  const Geometry g = geometry(w);
  // The channel: a sunken groove four pixels across, in the middle.
  const int middle = g.across / 2;
  const RECT channel = vertical(w) ? RECT{middle - 2, g.start - 2, middle + 2, g.start + g.length + 2}
                                   : RECT{g.start - 2, middle - 2, g.start + g.length + 2, middle + 2};
  draw_framed_box(dc, channel, theme_colour(Part::window), theme_colour(Part::frame));
  // The thumb, lighter while dragged.
  draw_framed_box(dc, thumb_rect(w, g, s), theme_colour(s.dragging ? Part::frame_light : Part::face),
                  theme_colour(enabled ? Part::frame_dark : Part::disabled_text));
  if (s.focused) draw_focus_mark(dc, client);
  EndPaint(w, &ps);
}

}  // namespace

LRESULT trackbar_proc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  if (LRESULT result = 0; answer_drawn_control(w, message, wp, lp, focus_of, result)) return result;
  switch (message) {
    case WM_PAINT: paint(w); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: press(w, {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}); return 0;
    case WM_MOUSEMOVE: {
      TrackbarState& s = state<TrackbarState>(w);
      s.pointer = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      if (s.dragging) {
        const int position = position_at(geometry(w), s, along(w, s.pointer) - s.grab);
        if (position != s.position) move_to(w, position, TB_THUMBTRACK);
      }
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED: end_press(w); return 0;
    case WM_KEYDOWN: {
      int position = 0;
      WPARAM code = 0;
      if (!key_move(w, wp, position, code)) return DefWindowProc(w, message, wp, lp);
      move_to(w, position, code);
      return 0;
    }
    case WM_KEYUP: {
      int position = 0;
      WPARAM code = 0;
      if (key_move(w, wp, position, code)) notify(w, TB_ENDTRACK);
      return 0;
    }
    case TBM_GETPOS: return state<TrackbarState>(w).position;
    case TBM_SETPOS: {
      TrackbarState& s = state<TrackbarState>(w);
      s.position = std::clamp(static_cast<int>(lp), s.minimum, s.maximum);
      if (wp) redraw(w);
      return 0;
    }
    case TBM_SETRANGE: {
      TrackbarState& s = state<TrackbarState>(w);
      s.minimum = LOWORD(static_cast<uint64_t>(lp));
      s.maximum = std::max(s.minimum, static_cast<int>(HIWORD(static_cast<uint64_t>(lp))));
      s.position = std::clamp(s.position, s.minimum, s.maximum);
      if (wp) redraw(w);
      return 0;
    }
    default: return DefWindowProc(w, message, wp, lp);
  }
}

}  // namespace zel::display::controls
