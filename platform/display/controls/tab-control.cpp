/*
 * Keeps a list of tab captions with one selected index, draws them as a row above a framed body,
 * and lets the mouse change the selection. Painting and hit testing share tab_rects, so a press
 * meets the tabs where they are drawn. A press goes through tab_at to pick, which asks the parent
 * first and tells it afterwards; the messages sent by the program change the state directly and
 * notify nobody. The parent's handlers may alter or destroy the control, so pick looks the state
 * up again after asking.
 */
#include "platform/display/controls/tab-control.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/display/compositor.h"
#include "platform/display/controls/controls.h"
#include "platform/display/controls/theme.h"
#include "platform/display/input.h"
#include "platform/display/message-loop.h"
#include "platform/display/system.h"
#include "platform/display/text.h"
#include "platform/display/window.h"

namespace zel::display::controls {
namespace {

struct TabState {
  std::vector<std::u16string> tabs;
  // Either -1 for no selection or an index into tabs; insert and remove shift it so that it stays
  // with its tab.
  int current = -1;
  bool focused = false;
};

bool& focus_of(HWND w) { return state<TabState>(w).focused; }

LONG scaled(HWND w, double pixels) { return static_cast<LONG>(std::lround(pixels * GetDpiForWindow(w) / 96.0)); }

// The height of the row of tabs, and the room between the display area and the frame.
LONG row_height(HWND w) {
  TEXTMETRIC tm;
  GetTextMetrics(font_of(w), &tm);
  // With a text height of 16 at 96 DPI the row is 22 pixels high.
  return tm.tmHeight + 2 * scaled(w, 3);
}
LONG area_margin(HWND w) { return scaled(w, 2); }

// Each tab's rectangle, the selected one raised and widened to stand out.
std::vector<RECT> tab_rects(HWND w, const TabState& s) {
  std::vector<RECT> rects;
  const LONG row = row_height(w), pad = scaled(w, 6), lift = scaled(w, 2);
  // Starting at lift leaves the first tab room to widen to the left when it is selected.
  LONG x = lift;
  for (const std::u16string& text : s.tabs) {
    SIZE extent;
    GetTextExtentPoint32(font_of(w), access_caption(text).text, &extent);
    // Measured from the same access_caption text that paint draws.
    const LONG width = extent.cx + 2 * pad;
    rects.push_back({x, lift, x + width, row});
    x += width;
  }
  if (s.current >= 0 && s.current < static_cast<int>(rects.size())) {
    RECT& r = rects[static_cast<size_t>(s.current)];
    // At 96 DPI, with text 40 wide and 16 high, the first tab is {2, 2, 54, 22}, and {0, 0, 56,
    // 23} when selected. The extra pixel at the bottom covers the body's top frame line, so the
    // tab opens into the body.
    r = {r.left - lift, 0, r.right + lift, row + 1};
  }
  return rects;
}

// The tab under a point of the client area, -1 when none; the selected tab, drawn over its
// neighbours, is hit first.
int tab_at(HWND w, const TabState& s, int x, int y) {
  const std::vector<RECT> rects = tab_rects(w, s);
  // The right and bottom edges are outside, so neighbouring tabs don't share a column of pixels.
  auto inside = [x, y](const RECT& r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; };
  if (s.current >= 0 && s.current < static_cast<int>(rects.size()) && inside(rects[static_cast<size_t>(s.current)]))
    return s.current;
  for (size_t i = 0; i < rects.size(); ++i)
    if (inside(rects[i])) return static_cast<int>(i);
  return -1;
}

// Answers 0 without a parent, which pick takes as consent.
LRESULT tell_parent(HWND w, UINT code) {
  const HWND parent = GetParent(w);
  if (!parent) return 0;
  NMHDR header{w, static_cast<UINT_PTR>(GetWindowLongPtr(w, GWLP_ID)), code};
  return SendMessage(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

// The user picks a tab: the parent may refuse it.
void pick(HWND w, int tab) {
  // Picking the selected tab again sends no notification.
  if (tab == state<TabState>(w).current) return;
  // A nonzero answer from the parent refuses the change.
  if (tell_parent(w, TCN_SELCHANGING)) return;
  if (!IsWindow(w)) return;
  TabState& s = state<TabState>(w);
  // The parent's handler may have deleted tabs meanwhile, so the index is checked against the
  // present list.
  if (tab >= static_cast<int>(s.tabs.size())) return;
  s.current = tab;
  InvalidateRect(w, nullptr, 0);
  tell_parent(w, TCN_SELCHANGE);
}

// Adds to the current path without stroking it, so the caller can go on from the end point.
void line(HDC dc, double x0, double y0, double x1, double y1) {
  cairo_move_to(dc, x0, y0);
  cairo_line_to(dc, x1, y1);
}

void paint(HWND w) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w, &ps);
  if (!dc) return;
  const TabState& s = state<TabState>(w);
  RECT client;
  GetClientRect(w, &client);
  const LONG row = row_height(w);
  FillRect(dc, &client, CreateSolidBrush(theme_colour(Part::face)));
  const RECT body{client.left, row, client.right, client.bottom};
  FillRect(dc, &body, CreateSolidBrush(theme_colour(Part::window)));
  cairo_save(dc);
  cairo_set_line_width(dc, 1);
  set_source_colour(dc, theme_colour(Part::frame));
  // The half-pixel shift and the size less one put the outline on whole pixels just inside the
  // body.
  cairo_rectangle(dc, body.left + 0.5, body.top + 0.5, body.width() - 1, body.height() - 1);
  cairo_stroke(dc);

  const std::vector<RECT> rects = tab_rects(w, s);
  const COLORREF text_colour = theme_colour(IsWindowEnabled(w) ? Part::text : Part::disabled_text);
  // Unselected tabs first, so that the selected one covers its neighbours' edges.
  auto draw_tab = [&](size_t i) {
    const RECT& r = rects[i];
    const bool selected = static_cast<int>(i) == s.current;
    const RECT inside{r.left + 1, r.top + 1, r.right - 1, r.bottom};
    FillRect(dc, &inside, CreateSolidBrush(theme_colour(selected ? Part::window : Part::face)));
    set_source_colour(dc, theme_colour(Part::frame));
    // Goes up the left side, across the top and down the right; the bottom stays open where the
    // tab meets the body.
    line(dc, r.left + 0.5, r.bottom, r.left + 0.5, r.top + 0.5);
    cairo_line_to(dc, r.right - 0.5, r.top + 0.5);
    cairo_line_to(dc, r.right - 0.5, r.bottom);
    cairo_stroke(dc);
    set_source_colour(dc, text_colour);
    // Leaves out the pixel by which a selected tab reaches into the body.
    RECT text_box{r.left, r.top, r.right, selected ? r.bottom - 1 : r.bottom};
    DrawText(dc, access_caption(s.tabs[i]).text, &text_box, DT_CENTER | DT_VCENTER | DT_SINGLELINE, font_of(w));
    if (selected && s.focused) {
      const LONG in = scaled(w, 3);
      draw_focus_mark(dc, {r.left + in, r.top + in, r.right - in, r.bottom - in});
    }
  };
  for (size_t i = 0; i < rects.size(); ++i)
    if (static_cast<int>(i) != s.current) draw_tab(i);
  if (s.current >= 0 && s.current < static_cast<int>(rects.size())) draw_tab(static_cast<size_t>(s.current));
  cairo_restore(dc);
  EndPaint(w, &ps);
}

LRESULT insert(HWND w, WPARAM at, const TCITEM* item) {
  if (!item) return -1;
  TabState& s = state<TabState>(w);
  std::u16string text;
  if ((item->mask & TCIF_TEXT) && item->pszText)
    for (const char16_t* c = item->pszText; *c; ++c) text += *c;
  // A position past the end appends: 99 with three tabs becomes 3.
  const size_t index = std::min(static_cast<size_t>(at), s.tabs.size());
  s.tabs.insert(s.tabs.begin() + static_cast<std::ptrdiff_t>(index), std::move(text));
  // While nothing is selected, an insert selects the first tab. Otherwise an insert at or before
  // the selected tab moves the index along: with tab 1 selected, inserting at 0 makes it 2.
  if (s.current < 0) s.current = 0;
  else if (static_cast<int>(index) <= s.current) ++s.current;
  InvalidateRect(w, nullptr, 0);
  return static_cast<LRESULT>(index);
}

LRESULT remove(HWND w, WPARAM at) {
  TabState& s = state<TabState>(w);
  if (at >= s.tabs.size()) return 0;
  const int index = static_cast<int>(at);
  s.tabs.erase(s.tabs.begin() + index);
  // Deleting the selected tab leaves none selected, and no neighbour takes its place; deleting an
  // earlier one moves the index down by one.
  if (index == s.current) s.current = -1;
  else if (index < s.current) --s.current;
  InvalidateRect(w, nullptr, 0);
  return 1;
}

// Between the control's rectangle and its display area, either way.
LRESULT adjust(HWND w, bool larger, RECT* r) {
  if (!r) return 0;
  // With a row of 22 and a margin of 2, {0, 0, 200, 100} shrinks to {2, 24, 198, 98}, and the
  // larger direction turns that back into the first.
  const LONG m = area_margin(w), top = row_height(w) + m;
  if (larger)
    *r = {r->left - m, r->top - top, r->right + m, r->bottom + m};
  else
    *r = {r->left + m, r->top + top, r->right - m, r->bottom - m};
  return 0;
}

}  // namespace

LRESULT tab_control_proc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  if (LRESULT result = 0; answer_drawn_control(w, message, wp, lp, focus_of, result)) return result;
  switch (message) {
    case WM_PAINT: paint(w); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      const int tab = tab_at(w, state<TabState>(w), GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
      // A press beside the tabs does not take the focus.
      if (tab < 0) return 0;
      if (GetFocus() != w) SetFocus(w);
      // SetFocus sends messages whose handlers may destroy the window, so it is checked again
      // before pick uses its state.
      if (IsWindow(w)) pick(w, tab);
      return 0;
    }
    case TCM_GETITEMCOUNT: return static_cast<LRESULT>(state<TabState>(w).tabs.size());
    case TCM_INSERTITEMW: return insert(w, wp, reinterpret_cast<const TCITEM*>(lp));
    case TCM_DELETEITEM: return remove(w, wp);
    case TCM_DELETEALLITEMS: {
      TabState& s = state<TabState>(w);
      s.tabs.clear();
      s.current = -1;
      InvalidateRect(w, nullptr, 0);
      return 1;
    }
    case TCM_GETCURSEL: return state<TabState>(w).current;
    case TCM_SETCURSEL: {
      TabState& s = state<TabState>(w);
      // WPARAM is unsigned, so a -1 passed in is refused here too and leaves the selection as it
      // was.
      if (wp >= s.tabs.size()) return -1;
      const int previous = s.current;
      s.current = static_cast<int>(wp);
      InvalidateRect(w, nullptr, 0);
      return previous;
    }
    case TCM_ADJUSTRECT: return adjust(w, wp != 0, reinterpret_cast<RECT*>(lp));
    default: return DefWindowProc(w, message, wp, lp);
  }
}

}  // namespace zel::display::controls
