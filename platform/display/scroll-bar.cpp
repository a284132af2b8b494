#include "platform/display/scroll-bar.h"

#include <algorithm>
#include <cmath>

#include "platform/display/compositor.h"
#include "platform/display/controls/scroll-bar-control.h"
#include "platform/display/input.h"
#include "platform/display/message-loop.h"
#include "platform/display/system.h"
#include "platform/display/window-table.h"
#include "platform/display/window.h"

namespace zel::display::scroll_bar {
namespace {

// The shortest thumb a bar draws, as long as the track holds it.
constexpr int minimum_thumb = 8;
// A held arrow or track repeats its code after a first pause, then at this pace.
constexpr UINT first_repeat_delay = 400, repeat_interval = 50;
// The id of the repeat timer on the window whose bar is held.
constexpr UINT_PTR repeat_timer = 0xFFF0;

// The range's first position and the last at which a whole page still shows.
int64_t last_position(const SCROLLINFO& info) {
  return std::max<int64_t>(info.nMin, int64_t{info.nMax} - std::max<int64_t>(int64_t{info.nPage} - 1, 0));
}

int along(const Layout& l, POINT p) { return l.vertical ? p.y - l.bar.top : p.x - l.bar.left; }

// The press being tracked: the window, its bar, the part pressed, where the pointer took
// the thumb (along it) and the pointer's last place in the window's client coordinates.
struct Tracking {
  HWND hwnd = 0;
  int bar = SB_VERT;
  Part part = Part::none;
  int grab = 0;
  POINT pointer;
  bool ending = false;  // the release is being told: input passes again
} tracked;

WPARAM code_of(Part part) {
  switch (part) {
    case Part::line_up: return SB_LINEUP;
    case Part::page_up: return SB_PAGEUP;
    case Part::page_down: return SB_PAGEDOWN;
    case Part::line_down: return SB_LINEDOWN;
    default: return SB_THUMBTRACK;
  }
}

bool is_vertical(const Window& w, int bar) { return bar == SB_CTL ? (w.style & SBS_VERT) != 0 : bar == SB_VERT; }

// Where a bar lies in its window's client coordinates: a control's fills its client area.
RECT bar_rect(const Window& w, int bar) {
  if (bar != SB_CTL) return own_bar_rect(w, bar);
  const RECT c = w.client_rect();
  return {0, 0, c.width(), c.height()};
}

// A bar's layout with its thumb at `position`; a disabled control's bar does not scroll.
Layout layout_of(const Window& w, int bar, int position) {
  Layout l = layout(bar_rect(w, bar), is_vertical(w, bar), w.scroll[static_cast<size_t>(bar)], position);
  if (bar == SB_CTL && !w.enabled()) l.enabled = false, l.thumb_length = 0;
  return l;
}

// A window's own bar tells the window itself, with no control handle; a control tells its
// parent, with its own handle.
void notify(HWND hwnd, int bar, WPARAM code, int position) {
  WPARAM wp = code | (static_cast<WPARAM>(static_cast<WORD>(position)) << 16);
  if (bar != SB_CTL) {
    SendMessage(hwnd, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, wp, 0);
    return;
  }
  const Window* w = window_of(hwnd);
  const HWND parent = w ? w->parent : 0;
  if (parent) SendMessage(parent, is_vertical(*w, bar) ? WM_VSCROLL : WM_HSCROLL, wp, static_cast<LPARAM>(hwnd));
}

// The bar shows a press or a dragged thumb: an own bar is part of the window's picture, a
// control paints itself.
void show_anew(HWND hwnd, int bar) {
  if (bar == SB_CTL)
    InvalidateRect(hwnd, nullptr, 0);
  else
    damage_window(hwnd);
}

// The tracked bar's layout with its thumb where it shows now.
bool tracked_layout(Layout& out) {
  Window* w = window_of(tracked.hwnd);
  if (!w) return false;
  out = layout_of(*w, tracked.bar, w->scroll[static_cast<size_t>(tracked.bar)].nPos);
  return true;
}

void repeat(HWND hwnd, UINT, UINT_PTR, DWORD) {
  if (hwnd != tracked.hwnd || tracked.ending) {
    KillTimer(hwnd, repeat_timer);
    return;
  }
  SetTimer(hwnd, repeat_timer, repeat_interval, repeat);
  // The code repeats while the pointer stays on the part pressed: a page press stops where
  // the thumb reaches the pointer.
  Layout l;
  if (tracked_layout(l) && hit(l, tracked.pointer) == tracked.part) notify(hwnd, tracked.bar, code_of(tracked.part), 0);
}

void drag_thumb() {
  Window* w = window_of(tracked.hwnd);
  Layout l;
  if (!w || !tracked_layout(l) || !l.thumb_length) return;
  SCROLLINFO& info = w->scroll[static_cast<size_t>(tracked.bar)];
  int position = position_at(l, info, along(l, tracked.pointer) - tracked.grab);
  if (position == info.nTrackPos) return;
  info.nTrackPos = position;
  show_anew(tracked.hwnd, tracked.bar);
  notify(tracked.hwnd, tracked.bar, SB_THUMBTRACK, position);
}

// The release: a dragged thumb gives its last place while it is still held, then the press
// ends and says so.
void end_tracking() {
  const HWND hwnd = tracked.hwnd;
  const int bar = tracked.bar;
  tracked.ending = true;
  KillTimer(hwnd, repeat_timer);
  if (tracked.part == Part::thumb)
    if (Window* w = window_of(hwnd)) notify(hwnd, bar, SB_THUMBPOSITION, w->scroll[static_cast<size_t>(bar)].nTrackPos);
  if (tracked.hwnd != hwnd) return;  // the window went meanwhile
  tracked = {};
  if (GetCapture() == hwnd) ReleaseCapture();
  if (!window_of(hwnd)) return;
  show_anew(hwnd, bar);
  notify(hwnd, bar, SB_ENDSCROLL, 0);
}

void fill(cairo_t* cr, const RECT& r, COLORREF c) {
  set_source_colour(cr, c);
  cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
  cairo_fill(cr);
}

// An arrow button: a triangle pointing away from the track.
void draw_arrow(cairo_t* cr, const RECT& button, bool vertical, bool towards_start, bool enabled, bool pressed) {
  if (pressed) fill(cr, button, GetSysColor(COLOR_BTNSHADOW));
  double cx = (button.left + button.right) / 2.0, cy = (button.top + button.bottom) / 2.0;
  double half = std::max(2.0, std::min(button.width(), button.height()) / 4.0);
  double tip = towards_start ? -half / 2 : half / 2, base = -tip;
  if (vertical) {
    cairo_move_to(cr, cx, cy + tip);
    cairo_line_to(cr, cx - half, cy + base);
    cairo_line_to(cr, cx + half, cy + base);
  } else {
    cairo_move_to(cr, cx + tip, cy);
    cairo_line_to(cr, cx + base, cy - half);
    cairo_line_to(cr, cx + base, cy + half);
  }
  cairo_close_path(cr);
  set_source_colour(cr, GetSysColor(enabled ? COLOR_3DDKSHADOW : COLOR_BTNSHADOW));
  cairo_fill(cr);
}

}  // namespace

Layout layout(const RECT& bar, bool vertical, const SCROLLINFO& info, int position) {
  Layout l;
  l.bar = bar;
  l.vertical = vertical;
  l.length = std::max(0, static_cast<int>(vertical ? bar.height() : bar.width()));
  int thickness = std::max(0, static_cast<int>(vertical ? bar.width() : bar.height()));
  l.arrow = std::min(thickness, l.length / 2);
  int64_t range = int64_t{info.nMax} - info.nMin + 1;
  l.enabled = range > int64_t{info.nPage} && (info.nPage > 0 || info.nMax > info.nMin);
  if (!l.enabled) return l;
  int track = l.length - 2 * l.arrow;
  int64_t thumb = info.nPage ? std::max<int64_t>(track * int64_t{info.nPage} / range, minimum_thumb) : thickness;
  if (thumb > track) return l;
  int64_t last = last_position(info), span = last - info.nMin;
  int64_t at = std::clamp<int64_t>(position, info.nMin, last) - info.nMin;
  l.thumb_length = static_cast<int>(thumb);
  l.thumb_start = l.arrow;
  if (span > 0)
    l.thumb_start += static_cast<int>(
        std::llround(static_cast<double>(track - thumb) * static_cast<double>(at) / static_cast<double>(span)));
  return l;
}

Part hit(const Layout& l, POINT p) {
  const RECT& b = l.bar;
  if (p.x < b.left || p.x >= b.right || p.y < b.top || p.y >= b.bottom) return Part::none;
  int a = along(l, p);
  if (a < l.arrow) return Part::line_up;
  if (a >= l.length - l.arrow) return Part::line_down;
  if (!l.thumb_length) return Part::none;
  if (a < l.thumb_start) return Part::page_up;
  return a < l.thumb_start + l.thumb_length ? Part::thumb : Part::page_down;
}

int position_at(const Layout& l, const SCROLLINFO& info, int thumb_start) {
  int64_t last = last_position(info), free = l.length - 2 * l.arrow - l.thumb_length;
  if (free <= 0) return info.nMin;
  double share = static_cast<double>(thumb_start - l.arrow) / static_cast<double>(free);
  return static_cast<int>(std::clamp<int64_t>(info.nMin + std::llround(share * static_cast<double>(last - info.nMin)),
                                              info.nMin, last));
}

void draw(cairo_t* cr, const Layout& l, Part pressed) {
  cairo_save(cr);
  fill(cr, l.bar, GetSysColor(COLOR_SCROLLBAR));
  const RECT& b = l.bar;
  RECT start = l.vertical ? RECT{b.left, b.top, b.right, b.top + l.arrow} : RECT{b.left, b.top, b.left + l.arrow, b.bottom};
  RECT end = l.vertical ? RECT{b.left, b.bottom - l.arrow, b.right, b.bottom}
                        : RECT{b.right - l.arrow, b.top, b.right, b.bottom};
  if (l.arrow > 0) {
    draw_arrow(cr, start, l.vertical, true, l.enabled, pressed == Part::line_up);
    draw_arrow(cr, end, l.vertical, false, l.enabled, pressed == Part::line_down);
  }
  if (l.thumb_length) {
    RECT thumb = l.vertical ? RECT{b.left + 2, b.top + l.thumb_start, b.right - 2, b.top + l.thumb_start + l.thumb_length}
                            : RECT{b.left + l.thumb_start, b.top + 2, b.left + l.thumb_start + l.thumb_length, b.bottom - 2};
    fill(cr, thumb, GetSysColor(pressed == Part::thumb ? COLOR_3DDKSHADOW : COLOR_BTNSHADOW));
  }
  cairo_restore(cr);
}

RECT own_bar_rect(const Window& w, int bar) {
  if (!w.scroll_shown[static_cast<size_t>(bar)]) return {};
  RECT c = w.client_rect();
  LONG width = c.width(), height = c.height();
  // The bars lie inside the client edge, which drawn_insets counts too.
  if (bar == SB_VERT) return {width, 0, width + w.drawn_insets.right - w.edge(), height};
  return {0, height, width, height + w.drawn_insets.bottom - w.edge()};
}

int own_bar_at(HWND hwnd, POINT screen) {
  const Window* w = window_of(hwnd);
  if (!w || !ScreenToClient(hwnd, &screen)) return HTNOWHERE;
  auto within = [&](const RECT& r) {
    return screen.x >= r.left && screen.x < r.right && screen.y >= r.top && screen.y < r.bottom;
  };
  if (within(own_bar_rect(*w, SB_VERT))) return HTVSCROLL;
  if (within(own_bar_rect(*w, SB_HORZ))) return HTHSCROLL;
  return HTNOWHERE;
}

namespace {

// A bar as it shows: a dragged thumb where the pointer holds it, a pressed part held down.
void draw_bar(cairo_t* cr, const Window& w, int bar) {
  const SCROLLINFO& info = w.scroll[static_cast<size_t>(bar)];
  bool held = tracked.hwnd == w.id && tracked.bar == bar;
  int position = held && tracked.part == Part::thumb ? info.nTrackPos : info.nPos;
  draw(cr, layout_of(w, bar, position), held ? tracked.part : Part::none);
}

}  // namespace

void draw_control(HDC dc, HWND hwnd) {
  if (const Window* w = window_of(hwnd)) draw_bar(dc, *w, SB_CTL);
}

void draw_own_bars(cairo_t* cr, const Window& w) {
  for (int bar : {SB_VERT, SB_HORZ})
    if (own_bar_rect(w, bar) != RECT{}) draw_bar(cr, w, bar);
  // The corner between two bars.
  if (w.scroll_shown[SB_VERT] && w.scroll_shown[SB_HORZ]) {
    const RECT vertical = own_bar_rect(w, SB_VERT), horizontal = own_bar_rect(w, SB_HORZ);
    fill(cr, {vertical.left, horizontal.top, vertical.right, horizontal.bottom}, GetSysColor(COLOR_BTNFACE));
  }
}

void begin_tracking(HWND hwnd, int bar, POINT screen) {
  Window* w = window_of(hwnd);
  if (tracked.hwnd || !w || !w->enabled() || (bar != SB_HORZ && bar != SB_VERT && bar != SB_CTL)) return;
  SCROLLINFO& info = w->scroll[static_cast<size_t>(bar)];
  Layout l = layout_of(*w, bar, info.nPos);
  POINT p = screen;
  ScreenToClient(hwnd, &p);
  Part part = hit(l, p);
  if (!l.enabled || part == Part::none) return;
  tracked = {hwnd, bar, part, along(l, p) - l.thumb_start, p};
  SetCapture(hwnd);
  show_anew(hwnd, bar);
  if (part == Part::thumb) {
    info.nTrackPos = info.nPos;
    notify(hwnd, bar, SB_THUMBTRACK, info.nTrackPos);
  } else {
    SetTimer(hwnd, repeat_timer, first_repeat_delay, repeat);
    notify(hwnd, bar, code_of(part), 0);
  }
}

bool track_input(const MSG& m) {
  if (!tracked.hwnd || tracked.ending) return false;
  bool mouse = (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) || m.message == WM_NCLBUTTONDOWN;
  if (!mouse) return false;
  if (!window_of(tracked.hwnd)) {
    tracked = {};
    return false;
  }
  POINT p = m.pt;
  ScreenToClient(tracked.hwnd, &p);
  tracked.pointer = p;
  // A release ends the press, and so does the capture going elsewhere.
  if (m.message == WM_LBUTTONUP || GetCapture() != tracked.hwnd)
    end_tracking();
  else if (m.message == WM_MOUSEMOVE && tracked.part == Part::thumb)
    drag_thumb();
  return true;
}

bool thumb_held(HWND hwnd, int bar) { return tracked.hwnd == hwnd && tracked.bar == bar && tracked.part == Part::thumb; }

void forget_window(HWND hwnd) {
  if (tracked.hwnd && (tracked.hwnd == hwnd || IsChild(hwnd, tracked.hwnd))) tracked = {};
}

}  // namespace zel::display::scroll_bar
