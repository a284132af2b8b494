/*
 * Answers questions about the monitors, DPI, metrics and colours, and keeps the program's cursor,
 * its caret and the scroll values of its windows. Monitor calls read the display's list afresh and
 * name a monitor by its place in it: a window is reduced to its rectangle, a rectangle to its
 * overlap or its centre, and a point goes to nearest(). The current cursor and the caret are
 * single values shared by the whole program. Scroll values live in each Window, where the
 * scroll_bar code reads them to lay out and draw the bar.
 */
#include "platform/display/system.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "platform/display/display.h"
#include "platform/display/message-loop.h"
#include "platform/display/scroll-bar.h"
#include "platform/display/window-table.h"
#include "platform/display/window.h"

namespace zel::display {
namespace {

// Monitor handles are their position in the display's list, plus one.
HMONITOR nearest(POINT p, DWORD flags) {
  auto monitors = current_display().monitors();
  HMONITOR best = 0, primary = 0;
  int64_t best_distance = -1;
  for (size_t i = 0; i < monitors.size(); ++i) {
    const RECT& a = monitors[i].area;
    // The first monitor stands in as primary until one flagged primary is met, so a list without
    // the flag still gives an answer.
    if (monitors[i].primary || !primary) primary = static_cast<HMONITOR>(i + 1);
    // The right and bottom edges lie outside the monitor, hence the + 1: with an area from 0 to
    // 1920, x = 1919 is at distance 0 and x = 1920 at distance 1.
    int64_t dx = p.x < a.left ? a.left - p.x : p.x >= a.right ? p.x - a.right + 1 : 0;
    int64_t dy = p.y < a.top ? a.top - p.y : p.y >= a.bottom ? p.y - a.bottom + 1 : 0;
    int64_t d = dx * dx + dy * dy;
    // Squared distances order the same as real ones, so no root is needed. On a tie the earlier
    // monitor in the list stays.
    if (best_distance < 0 || d < best_distance) best_distance = d, best = static_cast<HMONITOR>(i + 1);
  }
  // A point inside a monitor gets it whatever the flags say; they only decide for a point outside.
  // With an empty list the distance stays -1 and the result is 0 for each flag.
  if (best_distance == 0) return best;
  if (flags == MONITOR_DEFAULTTONEAREST) return best;
  if (flags == MONITOR_DEFAULTTOPRIMARY) return primary;
  return 0;
}

// The pointer returned points into `list`, so the caller owns the list and must keep it as long as
// the pointer. Handle 0 or one past the end gives null.
const Monitor* monitor_of(HMONITOR id, std::vector<Monitor>& list) {
  list = current_display().monitors();
  return id >= 1 && id <= list.size() ? &list[id - 1] : nullptr;
}

struct Cursor {
  std::vector<uint32_t> argb;
  int width = 0, height = 0, hot_x = 0, hot_y = 0;
};

// A map keeps its entries in place when others are added or erased, so the pixel pointers that
// cursor_image() gives out stay good until their own cursor is destroyed.
std::map<HCURSOR, Cursor>& image_cursors() {
  static std::map<HCURSOR, Cursor> cursors;
  return cursors;
}

// There is one caret for the program, and a zero hwnd means there is none.
struct Caret {
  HWND hwnd = 0;
  int width = 0, height = 0;
  POINT at;
} caret;

HCURSOR current_cursor = IDC_ARROW;

}  // namespace

// The callback ends the walk by returning 0, and the result is 1 even then.
BOOL EnumDisplayMonitors(const MONITORENUMPROC& each) {
  auto monitors = current_display().monitors();
  for (size_t i = 0; i < monitors.size(); ++i)
    if (!each(static_cast<HMONITOR>(i + 1), monitors[i].area)) break;
  return 1;
}

HMONITOR MonitorFromPoint(POINT p, DWORD flags) { return nearest(p, flags); }

HMONITOR MonitorFromRect(const RECT& r, DWORD flags) {
  auto monitors = current_display().monitors();
  HMONITOR best = 0;
  int64_t best_area = 0;
  for (size_t i = 0; i < monitors.size(); ++i) {
    const RECT& a = monitors[i].area;
    int64_t w = std::min(a.right, r.right) - std::max(a.left, r.left);
    int64_t h = std::min(a.bottom, r.bottom) - std::max(a.top, r.top);
    // The largest overlap wins. Beside each other, two monitors 1920 wide share a rectangle from x
    // = 1800 to 2100 as 120 and 180 columns, so the second is chosen. Touching edges give no
    // overlap.
    if (w > 0 && h > 0 && w * h > best_area) best_area = w * h, best = static_cast<HMONITOR>(i + 1);
  }
  if (best) return best;
  return nearest({r.left + r.width() / 2, r.top + r.height() / 2}, flags);
}

HMONITOR MonitorFromWindow(HWND id, DWORD flags) {
  RECT r;
  // A window without a rectangle is treated as the point 0, 0, unless the caller asked for no
  // default.
  if (!GetWindowRect(id, &r)) return flags == MONITOR_DEFAULTTONULL ? 0 : nearest({0, 0}, flags);
  return MonitorFromRect(r, flags);
}

BOOL GetMonitorInfo(HMONITOR id, MONITORINFO* out) {
  std::vector<Monitor> list;
  const Monitor* m = monitor_of(id, list);
  if (!m || !out) return 0;
  *out = {m->area, m->work, m->primary ? MONITORINFOF_PRIMARY : 0u};
  return 1;
}

// An unknown handle gives -1 and leaves both outputs untouched. GetDpiForWindow() and
// GetDpiForSystem() rely on this: they preset the default DPI, which stands when there is no
// monitor.
int32_t GetDpiForMonitor(HMONITOR id, int, UINT* dpi_x, UINT* dpi_y) {
  std::vector<Monitor> list;
  const Monitor* m = monitor_of(id, list);
  if (!m) return -1;
  if (dpi_x) *dpi_x = m->dpi;
  if (dpi_y) *dpi_y = m->dpi;
  return 0;
}

UINT GetDpiForWindow(HWND id) {
  UINT dpi = USER_DEFAULT_SCREEN_DPI;
  if (!IsWindow(id)) return 0;
  GetDpiForMonitor(MonitorFromWindow(id, MONITOR_DEFAULTTONEAREST), MDT_EFFECTIVE_DPI, &dpi, nullptr);
  return dpi;
}

namespace {
unsigned monitor_changes = 0;
}  // namespace

// The change is counted before the messages go out. They are posted, not sent, so no window
// procedure runs inside this call. The extent packs the primary monitor's width in the low word
// and its height in the high word, and is 0 without a monitor.
void monitors_changed() {
  ++monitor_changes;
  const HMONITOR primary = MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  GetMonitorInfo(primary, &info);
  const LPARAM extent = MAKELPARAM(info.rcMonitor.width(), info.rcMonitor.height());
  for (const HWND w : ChildWindows(0)) PostMessage(w, WM_DISPLAYCHANGE, 32, extent);
}

unsigned monitors_changes() { return monitor_changes; }

UINT GetDpiForSystem() {
  UINT dpi = USER_DEFAULT_SCREEN_DPI;
  GetDpiForMonitor(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), MDT_EFFECTIVE_DPI, &dpi, nullptr);
  return dpi;
}

int GetSystemMetricsForDpi(int index, UINT dpi) {
  // Sizes are given for 96 DPI and rounded to the nearest pixel: 17 at 144 DPI is 25.5 and becomes
  // 26.
  auto scaled = [dpi](int v) { return static_cast<int>(std::lround(v * static_cast<double>(dpi) / 96.0)); };
  switch (index) {
    case SM_CXVSCROLL: case SM_CYVSCROLL: case SM_CXHSCROLL: case SM_CYHSCROLL: case SM_CYVTHUMB:
    case SM_CXHTHUMB: return scaled(17);
    case SM_CYCAPTION: return scaled(23);
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXFIXEDFRAME: case SM_CYFIXEDFRAME: return scaled(3);
    case SM_CXFRAME: case SM_CYFRAME: return scaled(4);
    case SM_CXPADDEDBORDER: return scaled(4);
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return scaled(32);
    case SM_CXSMICON: case SM_CYSMICON: return scaled(16);
    case SM_CYMENU: return scaled(20);
    case SM_CXMIN: return scaled(136);
    case SM_CYMIN: return scaled(39);
    case SM_CXSIZE: case SM_CYSIZE: return scaled(22);
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
    case SM_CXEDGE: case SM_CYEDGE: return 2;
    case SM_CXSCREEN: case SM_CYSCREEN: case SM_CXFULLSCREEN: case SM_CYFULLSCREEN: case SM_CXVIRTUALSCREEN:
    // These do not depend on the DPI passed. GetSystemMetrics() sends indexes it does not know
    // back here, so each index listed in this case must have its own case there, or the two would
    // call each other without end.
    case SM_CYVIRTUALSCREEN: case SM_CMONITORS: return GetSystemMetrics(index);
    default: return 0;  // a metric the system does not have
  }
}

int GetSystemMetrics(int index) {
  auto monitors = current_display().monitors();
  RECT all{};
  RECT primary = monitors.empty() ? RECT{} : monitors.front().area;
  for (const Monitor& m : monitors) {
    // The union starts from an empty rectangle at the origin and grows both ways: areas from -1920
    // to 0 and from 0 to 1920 give a virtual width of 3840.
    all.left = std::min(all.left, m.area.left);
    all.top = std::min(all.top, m.area.top);
    all.right = std::max(all.right, m.area.right);
    all.bottom = std::max(all.bottom, m.area.bottom);
    if (m.primary) primary = m.area;
  }
  switch (index) {
    case SM_CXSCREEN: case SM_CXFULLSCREEN: return primary.width();
    case SM_CYSCREEN: case SM_CYFULLSCREEN: return primary.height();
    case SM_CXVIRTUALSCREEN: return all.width();
    case SM_CYVIRTUALSCREEN: return all.height();
    // The largest top-level window: the desktop with a sizing frame around it.
    case SM_CXMAXTRACK:
      // At 96 DPI the frame and its padding are 4 each, so a desktop 1920 wide allows 1920 + 2 * 8
      // = 1936.
      return all.width() + 2 * (GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER));
    case SM_CYMAXTRACK:
      return all.height() + 2 * (GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER));
    case SM_CMONITORS: return static_cast<int>(monitors.size());
    default: return GetSystemMetricsForDpi(index, USER_DEFAULT_SCREEN_DPI);
  }
}

// A fixed palette. Bars are drawn from it too: COLOR_BTNSHADOW is the thumb, a pressed arrow's
// ground and a disabled arrow, so changing it changes all three.
COLORREF GetSysColor(int index) {
  switch (index) {
    case COLOR_SCROLLBAR: return RGB(240, 240, 240);
    case COLOR_BACKGROUND: return RGB(0, 0, 0);
    case COLOR_ACTIVECAPTION: return RGB(153, 180, 209);
    case COLOR_MENU: case COLOR_BTNFACE: case COLOR_3DLIGHT: return RGB(240, 240, 240);
    case COLOR_WINDOW: case COLOR_BTNHIGHLIGHT: case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME: return RGB(100, 100, 100);
    case COLOR_HIGHLIGHT: return RGB(0, 120, 215);
    case COLOR_BTNSHADOW: return RGB(160, 160, 160);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    case COLOR_3DDKSHADOW: return RGB(105, 105, 105);
    case COLOR_INFOBK: return RGB(255, 255, 225);
    case COLOR_HOTLIGHT: return RGB(0, 102, 204);
    default: return RGB(0, 0, 0);  // the text colours
  }
}

BOOL GetVersionEx(OSVERSIONINFO* out) {
  if (!out) return 0;
  *out = {10, 0, 19045, 2, 1};
  return 1;
}

int32_t DwmIsCompositionEnabled(BOOL* enabled) {
  if (enabled) *enabled = 1;
  return 0;
}
// This call and the three after it do nothing and report success, which is 0 for the int32_t
// results and 1 for the BOOL.
int32_t DwmFlush() { return 0; }
int32_t DwmSetWindowAttribute(HWND, DWORD, const void*, DWORD) { return 0; }
int32_t SetWindowTheme(HWND, const char16_t*, const char16_t*) { return 0; }
BOOL InitCommonControlsEx(DWORD) { return 1; }

HCURSOR LoadCursor(HCURSOR id) { return id >= IDC_ARROW && id <= IDC_HELP ? id : 0; }

HCURSOR CreateCursorFromImage(const uint32_t* argb, int width, int height, int hot_x, int hot_y) {
  // The size limit also keeps width * height small enough for an int. The pixels are copied, and a
  // hot spot outside the image is moved to its nearest edge.
  if (!argb || width <= 0 || height <= 0 || width > 256 || height > 256) return 0;
  static HCURSOR next = 0x10000;
  Cursor c{std::vector<uint32_t>(argb, argb + width * height), width, height, std::clamp(hot_x, 0, width - 1),
           std::clamp(hot_y, 0, height - 1)};
  image_cursors().emplace(next, std::move(c));
  // Handles only count up, so a destroyed cursor's handle is not given to a later one.
  return next++;
}

// Only cursors made from an image have one here; for another id the result is empty.
CursorImage cursor_image(HCURSOR id) {
  auto found = image_cursors().find(id);
  if (found == image_cursors().end()) return {};
  const Cursor& c = found->second;
  return {c.argb.data(), c.width, c.height, c.hot_x, c.hot_y};
}

BOOL DestroyCursor(HCURSOR id) {
  // The cursor in use is replaced first, so the display is told of the arrow while the old pixels
  // still exist.
  if (id == current_cursor) SetCursor(IDC_ARROW);
  return image_cursors().erase(id) ? 1 : 0;
}

HCURSOR SetCursor(HCURSOR id) {
  HCURSOR old = current_cursor;
  current_cursor = id;
  // The display hears only of a real change, so setting the same cursor on each mouse move costs
  // it nothing.
  if (id != old) current_display().set_cursor(id);
  return old;
}

HCURSOR GetCursor() { return current_cursor; }

BOOL CreateCaret(HWND id, int width, int height) {
  if (!IsWindow(id)) return 0;
  // A new caret replaces the old one, whichever window had it, and its position starts over.
  caret = {id, width, height, {}};
  return 1;
}

BOOL DestroyCaret() {
  if (!caret.hwnd) return 0;
  caret = {};
  return 1;
}

BOOL SetCaretPos(int x, int y) {
  if (!caret.hwnd) return 0;
  caret.at = {x, y};
  return 1;
}

BOOL GetCaretPos(POINT* out) {
  if (!out || !caret.hwnd) return 0;
  *out = caret.at;
  return 1;
}

UINT GetCaretBlinkTime() { return 500; }

int SetScrollInfo(HWND id, int bar, const SCROLLINFO* in, BOOL) {
  Window* w = window_of(id);
  if (!w || !in || (bar != SB_HORZ && bar != SB_VERT && bar != SB_CTL)) return 0;
  SCROLLINFO& s = w->scroll[static_cast<size_t>(bar)];
  if (in->fMask & SIF_RANGE) s.nMin = in->nMin, s.nMax = std::max(in->nMin, in->nMax);
  // The page is cut to the range, so the range must be stored first: 0 to 99 holds a page of at
  // most 100.
  if (in->fMask & SIF_PAGE) s.nPage = std::min<UINT>(in->nPage, static_cast<UINT>(s.nMax - s.nMin + 1));
  if (in->fMask & SIF_POS) s.nPos = in->nPos;
  // The position stays where a whole page still fits.
  int top = s.nMax - std::max(static_cast<int>(s.nPage) - 1, 0);
  // With a range of 0 to 99 and a page of 10, top is 90, so a request for 95 gives 90. This runs
  // even when only the range or page changed, and the caller gets the position that results.
  s.nPos = std::clamp(s.nPos, s.nMin, std::max(s.nMin, top));
  int pos = s.nPos;
  // A scroll-bar control is its own bar: it only draws anew.
  if (bar == SB_CTL) {
    InvalidateRect(id, nullptr, 0);
    return pos;
  }
  // The same test as `enabled` in scroll_bar::layout(): a page of 100 over 0 to 99 needs no bar.
  // Keep the two in step, or a bar could show that cannot scroll.
  bool needed = s.nMax - s.nMin + 1 > static_cast<int>(s.nPage) && (s.nPage > 0 || s.nMax > s.nMin);
  // A change of position alone neither shows nor hides the bar. With SIF_DISABLENOSCROLL it stays
  // as it is, drawn without a thumb when nothing scrolls.
  if ((in->fMask & (SIF_RANGE | SIF_PAGE)) && !(in->fMask & SIF_DISABLENOSCROLL))
    set_scroll_bar_shown(id, bar, needed);
  damage_window(id);
  return pos;
}

BOOL GetScrollInfo(HWND id, int bar, SCROLLINFO* out) {
  Window* w = window_of(id);
  if (!w || !out || (bar != SB_HORZ && bar != SB_VERT && bar != SB_CTL)) return 0;
  const SCROLLINFO& s = w->scroll[static_cast<size_t>(bar)];
  // The caller's mask chooses the fields to fill; the others keep what the caller had in them.
  UINT mask = out->fMask;
  if (mask & SIF_RANGE) out->nMin = s.nMin, out->nMax = s.nMax;
  if (mask & SIF_PAGE) out->nPage = s.nPage;
  if (mask & SIF_POS) out->nPos = s.nPos;
  // The track position is the thumb's while it is dragged, else the position.
  if (mask & SIF_TRACKPOS) out->nTrackPos = scroll_bar::thumb_held(id, bar) ? s.nTrackPos : s.nPos;
  return 1;
}

BOOL ShowScrollBar(HWND id, int bar, BOOL show) {
  if (!IsWindow(id)) return 0;
  if (bar == SB_HORZ || bar == SB_BOTH) set_scroll_bar_shown(id, SB_HORZ, show != 0);
  if (bar == SB_VERT || bar == SB_BOTH) set_scroll_bar_shown(id, SB_VERT, show != 0);
  return 1;
}

}  // namespace zel::display
