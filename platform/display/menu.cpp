/*
 * Keeps menus in a table by handle, draws them, and runs the modal loop that tracks them as a
 * window's bar or as pop-ups in windows of their own. start_bar or TrackPopupMenuEx fills a
 * Tracking on the caller's stack and points `tracking` at it; run then feeds messages to on_mouse,
 * on_key and on_char until `done` is set, closes everything and posts the chosen command. The
 * levels form a stack with the deepest submenu at the back, so opening at one level first closes
 * those beyond it. The painting code finds the highlighted item through `tracking`, which also
 * keeps a second menu from starting.
 */
#include "platform/display/menu.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "platform/display/compositor.h"
#include "platform/display/display.h"
#include "platform/display/headless/headless.h"
#include "platform/display/input.h"
#include "platform/display/message-loop.h"
#include "platform/display/system.h"
#include "platform/display/text.h"
#include "platform/display/window-table.h"
#include "platform/display/window.h"

namespace zel::display {
namespace {

// An item with `sub` set opens that menu and is not chosen itself; `id` is what WM_COMMAND carries
// for one that is.
struct Item {
  UINT type = MFT_STRING;
  UINT id = 0;
  HMENU sub = 0;
  uint64_t data = 0;
  std::u16string text;
  bool separator() const { return (type & MFT_SEPARATOR) != 0; }
};

struct Menu {
  std::vector<Item> items;
};

struct Menus {
  std::map<HMENU, Menu> table;
  HMENU next = 0x20000;  // never given out twice
};

Menus& menus() {
  static Menus all;
  return all;
}

// The pointer stays good while other menus are added, since map nodes do not move, but not once
// this menu is erased. Null stands for a handle that is unknown or destroyed.
Menu* menu_of(HMENU h) {
  auto found = menus().table.find(h);
  return found == menus().table.end() ? nullptr : &found->second;
}

HMENU make_menu() {
  Menus& all = menus();
  HMENU h = all.next++;
  // The lookup itself creates the empty menu under the new handle.
  all.table[h];
  return h;
}

// Sizes at a DPI, in device pixels.
struct Metrics {
  // `dpi` must stay the first member: members are initialised in the order of declaration, and the
  // others are computed from it.
  UINT dpi;
  LONG row, separator, border, check, gap, arrow, bar_pad;
  explicit Metrics(UINT d)
      : dpi(d ? d : USER_DEFAULT_SCREEN_DPI),
        row(GetSystemMetricsForDpi(SM_CYMENU, dpi)),
        separator(scaled(9)),
        border(scaled(3)),
        check(scaled(24)),
        gap(scaled(24)),
        arrow(scaled(20)),
        bar_pad(scaled(7)) {}
  // Rounds to the nearest pixel, halves away from zero: 9 at 144 DPI is 13.5 and gives 14.
  LONG scaled(int v) const { return static_cast<LONG>(std::lround(v * static_cast<double>(dpi) / 96.0)); }
};

// The default GUI font at a DPI.
HFONT menu_font(UINT dpi) {
  static std::map<UINT, HFONT> fonts;
  auto found = fonts.find(dpi);
  // A cached font may have been deleted since, so it is used only while it still has a
  // description; otherwise it is made again and replaces the entry.
  if (found != fonts.end() && font_description(found->second)) return found->second;
  LOGFONT record;
  GetObject(GetStockFont(), &record);
  // The sign of the height is kept: -12 at 144 DPI becomes -18.
  record.lfHeight = static_cast<LONG>(std::lround(record.lfHeight * static_cast<double>(dpi) / 96.0));
  HFONT font = dpi == USER_DEFAULT_SCREEN_DPI ? GetStockFont() : CreateFontIndirect(record);
  fonts[dpi] = font;
  return font;
}

// An item's caption: its text before a tab, with its access key, and the text after it,
// drawn right-aligned.
struct Caption {
  AccessCaption left, right;
};

Caption caption_of(const Item& item) {
  const std::u16string& text = item.text;
  // "Open\tCtrl+O" splits into "Open" on the left and "Ctrl+O" on the right; without a tab the
  // right part stays empty.
  size_t tab = text.find(u'\t');
  if (tab == std::u16string::npos) return {access_caption(text), {}};
  return {access_caption(std::u16string_view(text).substr(0, tab)),
          access_caption(std::u16string_view(text).substr(tab + 1))};
}

LONG text_width(const std::u16string& text, HFONT font) {
  if (text.empty()) return 0;
  SIZE size;
  GetTextExtentPoint32(font, text, &size);
  return size.cx;
}

// The rows of a pop-up in its client coordinates, and its size.
std::vector<RECT> popup_rows(const Menu& menu, const Metrics& m, SIZE* size) {
  // The first pass finds the widest item, because all rows share one width; the second stacks
  // them. At 96 DPI a widest text of 100 gives rows of 100 + 24 + 20 = 144 and a pop-up 150 wide
  // with its borders. Separators get a row too, so that row and item indexes agree.
  HFONT font = menu_font(m.dpi);
  LONG width = 0;
  for (const Item& item : menu.items) {
    if (item.separator()) continue;
    Caption c = caption_of(item);
    LONG w = text_width(c.left.text, font);
    if (!c.right.text.empty()) w += m.gap + text_width(c.right.text, font);
    width = std::max(width, w);
  }
  width += m.check + m.arrow;
  std::vector<RECT> rows;
  LONG y = m.border;
  for (const Item& item : menu.items) {
    LONG h = item.separator() ? m.separator : m.row;
    rows.push_back({m.border, y, m.border + width, y + h});
    y += h;
  }
  *size = {width + 2 * m.border, y + m.border};
  return rows;
}

// The items of a bar from its left end.
std::vector<RECT> bar_items(const Menu& menu, const Metrics& m) {
  HFONT font = menu_font(m.dpi);
  std::vector<RECT> items;
  LONG x = 0;
  for (const Item& item : menu.items) {
    // A separator takes no width on a bar but keeps its entry, so indexes still match the items;
    // an empty rectangle contains no point and is never hit.
    LONG w = item.separator() ? 0 : text_width(caption_of(item).left.text, font) + 2 * m.bar_pad;
    items.push_back({x, 0, x + w, m.row});
    x += w;
  }
  return items;
}

void set_colour(cairo_t* cr, COLORREF c) {
  // A COLORREF holds red in its low byte, then green, then blue.
  cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
}

void fill(cairo_t* cr, const RECT& r, int colour) {
  set_colour(cr, GetSysColor(colour));
  cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
  cairo_fill(cr);
}

// A caption's text centred across the row's height from x.
void draw_text(cairo_t* cr, const AccessCaption& text, double x, const RECT& row, HFONT font, int colour) {
  TEXTMETRIC tm;
  GetTextMetrics(font, &tm);
  set_colour(cr, GetSysColor(colour));
  // In a row 20 high, text 16 high starts 2 pixels down.
  draw_access_caption(cr, text, x, row.top + (row.height() - tm.tmHeight) / 2.0, font);
}

void draw_popup(cairo_t* cr, const Menu& menu, const std::vector<RECT>& rows, SIZE size, int hot, const Metrics& m) {
  HFONT font = menu_font(m.dpi);
  fill(cr, {0, 0, size.cx, size.cy}, COLOR_MENU);
  set_colour(cr, GetSysColor(COLOR_BTNSHADOW));
  cairo_set_line_width(cr, 1);
  // Cairo centres a line on its path, so the half-pixel offset makes the 1-pixel frame cover whole
  // pixels instead of blurring over two.
  cairo_rectangle(cr, 0.5, 0.5, size.cx - 1, size.cy - 1);
  cairo_stroke(cr);
  for (size_t i = 0; i < menu.items.size(); ++i) {
    const Item& item = menu.items[i];
    const RECT& r = rows[i];
    if (item.separator()) {
      fill(cr, {r.left + m.scaled(2), r.top + r.height() / 2, r.right - m.scaled(2), r.top + r.height() / 2 + 1},
           COLOR_BTNSHADOW);
      continue;
    }
    bool lit = static_cast<int>(i) == hot;
    if (lit) fill(cr, r, COLOR_HIGHLIGHT);
    int colour = lit ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT;
    Caption c = caption_of(item);
    draw_text(cr, c.left, r.left + m.check, r, font, colour);
    if (!c.right.text.empty())
      draw_text(cr, c.right, r.right - m.arrow - text_width(c.right.text, font), r, font, colour);
    if (item.sub) {
      // A filled triangle pointing right, in the space that popup_rows sets aside as `arrow`,
      // marks an item with a submenu.
      double x = r.right - m.arrow / 2.0 - m.scaled(2), y = r.top + r.height() / 2.0, half = m.scaled(4);
      set_colour(cr, GetSysColor(colour));
      cairo_move_to(cr, x, y - half);
      cairo_line_to(cr, x + half, y);
      cairo_line_to(cr, x, y + half);
      cairo_close_path(cr);
      cairo_fill(cr);
    }
  }
}

UINT dpi_of(const Window& w) {
  UINT dpi = USER_DEFAULT_SCREEN_DPI;
  GetDpiForMonitor(MonitorFromRect(w.rect, MONITOR_DEFAULTTONEAREST), MDT_EFFECTIVE_DPI, &dpi, nullptr);
  return dpi;
}

// One menu of those open: the bar, or a pop-up in its own window.
struct Level {
  HMENU menu = 0;
  HWND window = 0;   // 0 for the bar
  // Rows are relative to `origin`, while `area` is in screen coordinates; item_at subtracts the
  // one and on_mouse tests the other.
  POINT origin;      // the screen point the rows are placed from
  RECT area;         // on the screen
  std::vector<RECT> rows;
  int hot = -1;
};

struct Tracking {
  HWND owner = 0;       // hears the menu's messages
  HWND bar_window = 0;  // the window whose bar is tracked; 0 for a pop-up
  UINT dpi = USER_DEFAULT_SCREEN_DPI;
  std::vector<Level> levels;
  bool done = false, chosen = false;
  UINT id = 0;
  bool on_bar(size_t level) const { return bar_window && level == 0; }
};

// The menu being tracked: set before its first pop-up is painted, until its close.
Tracking* tracking = nullptr;

// Null covers -1 for no item, an index past the end, and a menu destroyed while it is open.
const Item* item_of(const Level& level, int index) {
  const Menu* menu = menu_of(level.menu);
  if (!menu || index < 0 || static_cast<size_t>(index) >= menu->items.size()) return nullptr;
  return &menu->items[static_cast<size_t>(index)];
}

bool contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The item of the level under a screen point, -1 for none.
int item_at(const Level& level, POINT p) {
  POINT local{p.x - level.origin.x, p.y - level.origin.y};
  for (size_t i = 0; i < level.rows.size(); ++i)
    if (contains(level.rows[i], local)) return static_cast<int>(i);
  return -1;
}

// The bar has no window of its own, so the window that carries it is damaged instead.
void repaint(Tracking& t, const Level& level) {
  if (level.window)
    InvalidateRect(level.window, nullptr, 0);
  else
    damage_window(t.bar_window);
}

// Highlights an item and tells the owner: its position, flags and menu.
void select(Tracking& t, size_t level, int index, bool mouse) {
  Level& l = t.levels[level];
  // Moving within the highlighted item repaints nothing and sends nothing. An index of -1 takes
  // the highlight away without a message.
  if (l.hot == index) return;
  l.hot = index;
  repaint(t, l);
  const Item* item = item_of(l, index);
  if (!item) return;
  // The flags go in the high word of wParam and the position in the low one: item 2 with a
  // submenu, reached by mouse, gives 0x80900002.
  UINT flags = MF_HILITE | (item->sub ? MF_POPUP : 0) | (mouse ? MF_MOUSESELECT : 0);
  SendMessage(t.owner, WM_MENUSELECT, static_cast<WPARAM>(index) | (static_cast<WPARAM>(flags) << 16),
              static_cast<LPARAM>(l.menu));
}

// Leaves `level` as the deepest one, destroying pop-ups from the back so that a submenu goes
// before the menu it came from.
void close_after(Tracking& t, size_t level) {
  while (t.levels.size() > level + 1) {
    if (HWND w = t.levels.back().window) DestroyWindow(w);
    t.levels.pop_back();
  }
}

void close_all(Tracking& t) {
  while (!t.levels.empty()) {
    if (HWND w = t.levels.back().window) DestroyWindow(w);
    t.levels.pop_back();
  }
}

// The next selectable item from `start` in direction `step`, wrapping; -1 when none.
int next_item(const Level& level, int start, int step) {
  const Menu* menu = menu_of(level.menu);
  if (!menu) return -1;
  int n = static_cast<int>(menu->items.size());
  for (int k = 1; k <= n; ++k) {
    // With no start, the search begins at the first item going forwards and at the last going
    // backwards. Otherwise it wraps: of 4 items, 3 with step 1 gives 0. The second modulo is for
    // negative sums, so 0 with step -1 gives (-1 + 4) % 4 = 3.
    int i = start < 0 ? (step > 0 ? k - 1 : n - k) : ((start + step * k) % n + n) % n;
    if (!menu->items[static_cast<size_t>(i)].separator()) return i;
  }
  return -1;
}

LRESULT popup_proc(HWND, UINT, WPARAM, LPARAM);

constexpr char16_t popup_class[] = u"#32768";

// Opens a pop-up at `at`, moved into the monitor's work area, as the deepest level. When it
// does not fit on the right it goes to the left of `flip_at` (which `flip` says it has).
void open_popup(Tracking& t, HMENU menu, POINT at, bool flip, LONG flip_at) {
  const Menu* m = menu_of(menu);
  if (!m) return;
  // The class is registered when the first pop-up needs it.
  if (!GetClassInfoEx(popup_class, nullptr)) {
    WNDCLASSEX cls;
    cls.lpfnWndProc = popup_proc;
    cls.lpszClassName = popup_class;
    RegisterClassEx(cls);
  }
  Metrics metrics(t.dpi);
  SIZE size;
  Level level;
  level.menu = menu;
  level.rows = popup_rows(*m, metrics, &size);
  MONITORINFO info;
  GetMonitorInfo(MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST), &info);
  const RECT& work = info.rcWork;
  // With a right edge at 1920, a pop-up 200 wide wanted at 1800 and `flip_at` 1500, it opens at
  // 1300.
  if (flip && at.x + size.cx > work.right) at.x = flip_at - size.cx;
  // The left edge is applied last, so a pop-up wider than the work area starts at its left and
  // runs over on the right.
  at.x = std::max(work.left, std::min(at.x, work.right - size.cx));
  if (at.y + size.cy > work.bottom) at.y = work.bottom - size.cy;
  at.y = std::max(at.y, work.top);
  level.origin = at;
  level.area = {at.x, at.y, at.x + size.cx, at.y + size.cy};
  // WS_EX_NOACTIVATE leaves the owner active, so keys keep going to the focus and reach the menu
  // through run's loop.
  level.window = CreateWindowEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, popup_class, u"", WS_POPUP,
                                at.x, at.y, size.cx, size.cy, t.owner, 0, nullptr);
  if (!level.window) return;
  SetWindowLongPtr(level.window, GWLP_USERDATA, static_cast<LONG_PTR>(menu));
  // The level must be in the stack before the window is shown, because popup_proc finds what to
  // paint by looking for its window among the levels.
  t.levels.push_back(level);
  ShowWindow(level.window, SW_SHOWNA);
  UpdateWindow(level.window);
}

// Opens the submenu of an item of a level, highlighting its first item when the keyboard
// asked for it.
void open_submenu(Tracking& t, size_t level, int index, bool keyboard) {
  close_after(t, level);
  select(t, level, index, !keyboard);
  const Item* item = item_of(t.levels[level], index);
  if (!item || !item->sub) return;
  // These references point into `levels`, which open_popup may reallocate; they are used only for
  // arguments passed by value, before the new level is pushed.
  const Level& from = t.levels[level];
  const RECT& row = from.rows[static_cast<size_t>(index)];
  Metrics m(t.dpi);
  if (t.on_bar(level))
    open_popup(t, item->sub, {from.origin.x + row.left, from.origin.y + row.bottom}, false, 0);
  else
    open_popup(t, item->sub, {from.area.right - m.border, from.origin.y + row.top - m.border}, true,
               from.area.left + m.border);
  // The size shows whether a pop-up did open; without a new level there is nothing to highlight.
  if (keyboard && t.levels.size() == level + 2) select(t, level + 1, next_item(t.levels[level + 1], -1, 1), false);
}

// Only records the choice: run posts the command once the menu is closed. Separators and items
// with a submenu are ignored, so callers need not sort them out.
void choose(Tracking& t, size_t level, int index, bool mouse) {
  const Item* item = item_of(t.levels[level], index);
  if (!item || item->separator() || item->sub) return;
  select(t, level, index, mouse);
  t.chosen = true;
  t.id = item->id;
  t.done = true;
}

// Moves along the bar to another item, with its menu open.
void switch_bar(Tracking& t, int index, bool keyboard) {
  if (index < 0) return;
  close_after(t, 0);
  const Item* item = item_of(t.levels[0], index);
  if (item && item->sub)
    open_submenu(t, 0, index, keyboard);
  else
    select(t, 0, index, !keyboard);
}

void on_mouse(Tracking& t, UINT message, POINT p) {
  size_t level = 0;
  int index = -1;
  bool found = false;
  // Searched from the deepest level, because a submenu overlaps the edge of the menu it came from
  // and lies above it.
  for (size_t i = t.levels.size(); i-- > 0;)
    if (contains(t.levels[i].area, p)) {
      level = i, index = item_at(t.levels[i], p), found = true;
      break;
    }
  const Item* item = found ? item_of(t.levels[level], index) : nullptr;
  switch (message) {
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
      if (!item || item->separator()) return;
      if (t.on_bar(level)) {
        if (index != t.levels[0].hot) {
          if (t.levels.size() > 1) switch_bar(t, index, false);
          else select(t, 0, index, true);
        }
      } else if (item->sub) {
        // Opens when the pointer reaches a new item, or when the highlighted one has no submenu
        // open yet; otherwise each small move would close and reopen it.
        if (t.levels[level].hot != index || t.levels.size() == level + 1) open_submenu(t, level, index, false);
      } else {
        close_after(t, level);
        select(t, level, index, true);
      }
      return;
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_NCLBUTTONDOWN: case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK: case WM_XBUTTONDOWN: case WM_XBUTTONDBLCLK:
      // A press inside a menu but on no item, such as the empty part of the bar, counts as found
      // and leaves the menu open.
      if (!found) {
        t.done = true;  // a press elsewhere dismisses the menu
        return;
      }
      if (t.on_bar(level) && item && !item->separator()) {
        if (index == t.levels[0].hot && t.levels.size() > 1)
          t.done = true;  // a second press on the open item closes it
        else
          switch_bar(t, index, false);
      }
      return;
    case WM_LBUTTONUP:
      // Plain items are chosen on release, so pressing on the bar, dragging down and letting go
      // works as well as two clicks. On the bar the release must be on the highlighted item.
      if (item && !item->separator() && !item->sub && (!t.on_bar(level) || index == t.levels[0].hot))
        choose(t, level, index, true);
      return;
    default: return;
  }
}

// Whether the key is one the menu acts on (the arrows, Return and Escape).
bool on_key(Tracking& t, UINT vk) {
  // Needs at least one open level, which run's loop condition checks before it takes the next
  // message.
  size_t d = t.levels.size() - 1;
  Level& l = t.levels[d];
  bool bar = t.on_bar(d);
  const Item* hot = item_of(l, l.hot);
  switch (vk) {
    case VK_DOWN:
    case VK_UP:
      if (bar) {
        if (hot && hot->sub) open_submenu(t, 0, l.hot, true);
      } else {
        select(t, d, next_item(l, l.hot, vk == VK_DOWN ? 1 : -1), false);
      }
      return true;
    case VK_RIGHT:
      if (!bar && hot && hot->sub) {
        open_submenu(t, d, l.hot, true);
      } else if (t.bar_window) {
        int next = next_item(t.levels[0], t.levels[0].hot, 1);
        if (bar) select(t, 0, next, false);
        else switch_bar(t, next, true);
      }
      return true;
    case VK_LEFT:
      // With a bar, level 1 hangs directly from it, so Left closes a submenu only from level 2 on
      // and at level 1 moves to the previous bar item. Without a bar, level 1 is already a
      // submenu.
      if (d >= (t.bar_window ? 2u : 1u)) {
        close_after(t, d - 1);
      } else if (t.bar_window) {
        int previous = next_item(t.levels[0], t.levels[0].hot, -1);
        if (bar) select(t, 0, previous, false);
        else switch_bar(t, previous, true);
      }
      return true;
    case VK_RETURN:
      if (hot && hot->sub) open_submenu(t, d, l.hot, true);
      else if (hot) choose(t, d, l.hot, false);
      return true;
    case VK_ESCAPE:
      // One press cancels the whole menu, its submenus and the bar's highlight with it.
      t.done = true;
      return true;
    default: return false;
  }
}

// An access letter chooses, or opens, the item of the deepest menu whose key it is.
void on_char(Tracking& t, char16_t ch) {
  // Only A to Z are folded to lower case before the comparison with the caption's key.
  if (ch >= u'A' && ch <= u'Z') ch = static_cast<char16_t>(ch - u'A' + u'a');
  size_t d = t.levels.size() - 1;
  const Menu* menu = menu_of(t.levels[d].menu);
  if (!menu) return;
  for (size_t i = 0; i < menu->items.size(); ++i) {
    const Item& item = menu->items[i];
    if (item.separator() || caption_of(item).left.key != ch) continue;
    int index = static_cast<int>(i);
    if (t.on_bar(d)) switch_bar(t, index, true);
    else if (item.sub) open_submenu(t, d, index, true);
    // On the bar, switch_bar has only highlighted an item without a submenu; this chooses it. The
    // first item with the letter wins.
    if (!item.sub) choose(t, d, index, false);
    return;
  }
}

// The next message for the loop; false when the menu must end (a quit, which is posted
// again for the loop it belongs to, or nothing more can come).
bool next_message(MSG* m) {
  if (!dynamic_cast<Headless*>(&current_display())) {
    BOOL got = GetMessage(m, 0, 0, 0);
    if (got == 0) PostQuitMessage(static_cast<int>(m->wParam));
    return got > 0;
  }
  // Headless, only what the display's wait feeds can come: timers alone would move the
  // virtual clock for ever.
  for (;;) {
    if (PeekMessage(m, 0, 0, 0, PM_REMOVE)) {
      if (m->message != WM_QUIT) return true;
      PostQuitMessage(static_cast<int>(m->wParam));
      return false;
    }
    // Shows what has been drawn before the wait, which may last until the next input.
    flush_presentation();
    if (!current_display().wait(-1)) return false;
  }
}

bool mouse_message(UINT message) {
  return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || message == WM_NCMOUSEMOVE ||
         message == WM_NCLBUTTONDOWN;
}

// The modal loop: input goes to the menu, everything else is dispatched as usual. Then the
// close in Windows' order, and the chosen item's command posted to the owner.
void run(Tracking& t, WPARAM kind) {
  const HWND owner = t.owner, root = GetAncestor(owner, GA_ROOT);
  // The capture brings the mouse messages to the owner wherever the pointer is among the program's
  // windows; on_mouse then finds the level by screen position.
  SetCapture(owner);
  current_display().grab_input(root, true);
  while (!t.done && IsWindow(owner) && !t.levels.empty()) {
    MSG m;
    if (!next_message(&m)) break;
    if (mouse_message(m.message)) {
      POINT p{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
      // Non-client and wheel messages already carry screen coordinates; only the client ones are
      // converted.
      if (m.message != WM_NCMOUSEMOVE && m.message != WM_NCLBUTTONDOWN && m.message != WM_MOUSEWHEEL &&
          m.message != WM_MOUSEHWHEEL)
        ClientToScreen(m.hwnd, &p);
      on_mouse(t, m.message, p);
    } else if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
      // A key pressed while the menu is open is the menu's: its release reaches no window,
      // and only a key the menu does not act on gives a character (an access letter), which
      // comes next, before the menu can have closed.
      const auto vk = static_cast<BYTE>(m.wParam & 0xFF);
      input::swallow_release(vk);
      if (!on_key(t, vk)) TranslateMessage(&m);
    } else if (m.message == WM_CHAR || m.message == WM_SYSCHAR) {
      on_char(t, static_cast<char16_t>(m.wParam));
    } else if (m.message < WM_KEYFIRST || m.message > WM_KEYLAST) {
      // What remains of the keyboard range, such as key releases, is dropped: the windows beneath
      // do not see typing while a menu is open.
      DispatchMessage(&m);
    }
  }
  close_all(t);
  // Cleared before the owner is told, so a handler of the messages below can open another menu,
  // and no pointer is left to the caller's local Tracking.
  tracking = nullptr;
  if (t.bar_window) damage_window(t.bar_window);
  if (GetCapture() == owner) ReleaseCapture();
  current_display().grab_input(root, false);
  if (!IsWindow(owner)) return;
  SendMessage(owner, WM_MENUSELECT, menu_closed, 0);
  SendMessage(owner, WM_EXITMENULOOP, kind, 0);
  // Posted, so the command is handled after tracking has returned to its caller.
  if (t.chosen) PostMessage(owner, WM_COMMAND, t.id, 0);
}

// The bar of a window as the deepest level of a tracking.
bool start_bar(Tracking& t, HWND hwnd) {
  const Window* w = window_of(hwnd);
  const Menu* menu = w && w->menu ? menu_of(w->menu) : nullptr;
  if (!menu || tracking) return false;
  t.owner = t.bar_window = hwnd;
  t.dpi = dpi_of(*w);
  tracking = &t;
  Level bar;
  bar.menu = w->menu;
  RECT drawn = w->picture_rect();
  bar.origin = {drawn.left, drawn.top};
  // The area spans the full width of the window although the items may cover only part of it, so
  // points beyond the last item still belong to the bar.
  bar.area = {drawn.left, drawn.top, drawn.right, drawn.top + menu_bar_height(*w)};
  bar.rows = bar_items(*menu, Metrics(t.dpi));
  t.levels.push_back(bar);
  SendMessage(hwnd, WM_ENTERMENULOOP, 0, 0);
  // The WM_ENTERMENULOOP handler may have destroyed the window. `tracking` must then be cleared
  // here, since the caller does not go on to run.
  if (IsWindow(hwnd)) return true;
  tracking = nullptr;
  return false;
}

LRESULT popup_proc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      if (HDC dc = BeginPaint(hwnd, &ps)) {
        const Level* level = nullptr;
        if (tracking)
          for (const Level& l : tracking->levels)
            if (l.window == hwnd) level = &l;
        const Menu* menu = level ? menu_of(level->menu) : nullptr;
        RECT client;
        GetClientRect(hwnd, &client);
        if (menu) draw_popup(dc, *menu, level->rows, {client.right, client.bottom}, level->hot, Metrics(tracking->dpi));
        EndPaint(hwnd, &ps);
      }
      return 0;
    }
    // Reports the background as erased; draw_popup fills the whole client area itself, which
    // avoids a flash.
    case WM_ERASEBKGND: return 1;
    case WM_MOUSEACTIVATE: return 3;  // no activation
    default: return DefWindowProc(hwnd, message, wp, lp);
  }
}

}  // namespace

HMENU CreateMenu() { return make_menu(); }
HMENU CreatePopupMenu() { return make_menu(); }

BOOL DestroyMenu(HMENU h) {
  Menu* menu = menu_of(h);
  if (!menu) return 0;
  // The submenu handles are copied first because erasing the menu destroys its items. Erasing
  // before the recursion also ends it for a menu that contains itself: the second call finds no
  // entry and returns 0.
  std::vector<HMENU> subs;
  for (const Item& item : menu->items)
    if (item.sub) subs.push_back(item.sub);
  menus().table.erase(h);
  for (HMENU sub : subs) DestroyMenu(sub);
  // Windows that used it as their bar lose the bar, and their client areas have to be worked out
  // again.
  for (auto& [id, w] : layer().windows)
    if (w->menu == h && !w->destroyed) {
      w->menu = 0;
      nonclient_changed(id);
    }
  return 1;
}

BOOL InsertMenuItem(HMENU h, UINT at, BOOL by_position, const MENUITEMINFO* info) {
  Menu* menu = menu_of(h);
  if (!menu || !info) return 0;
  size_t position = menu->items.size();
  if (by_position) {
    // Positions past the end are cut to the end, so 0xFFFFFFFF appends. By identifier, the new
    // item goes before the one found, and an unknown identifier fails.
    position = std::min<size_t>(at, position);
  } else {
    auto found = std::find_if(menu->items.begin(), menu->items.end(), [at](const Item& i) { return i.id == at; });
    if (found == menu->items.end()) return 0;
    position = static_cast<size_t>(found - menu->items.begin());
  }
  Item item;
  if (info->fMask & MIIM_FTYPE) item.type = info->fType;
  if (info->fMask & MIIM_ID) item.id = info->wID;
  // A handle that is not in the table is stored as 0, which makes the item a plain one.
  if (info->fMask & MIIM_SUBMENU) item.sub = menu_of(info->hSubMenu) ? info->hSubMenu : 0;
  if (info->fMask & MIIM_DATA) item.data = info->dwItemData;
  if (info->fMask & MIIM_STRING) item.text = info->dwTypeData;
  menu->items.insert(menu->items.begin() + static_cast<std::ptrdiff_t>(position), std::move(item));
  return 1;
}

BOOL GetMenuItemInfo(HMENU h, UINT at, BOOL by_position, MENUITEMINFO* info) {
  const Menu* menu = menu_of(h);
  if (!menu || !info) return 0;
  const Item* item = nullptr;
  if (by_position) {
    if (at < menu->items.size()) item = &menu->items[at];
  } else {
    for (const Item& i : menu->items)
      if (i.id == at) item = &i;
  }
  if (!item) return 0;
  if (info->fMask & MIIM_FTYPE) info->fType = item->type;
  if (info->fMask & MIIM_ID) info->wID = item->id;
  if (info->fMask & MIIM_SUBMENU) info->hSubMenu = item->sub;
  if (info->fMask & MIIM_DATA) info->dwItemData = item->data;
  if (info->fMask & MIIM_STRING) info->dwTypeData = item->text;
  return 1;
}

int GetMenuItemCount(HMENU h) {
  const Menu* menu = menu_of(h);
  return menu ? static_cast<int>(menu->items.size()) : -1;
}

BOOL SetMenu(HWND hwnd, HMENU h) {
  Window* w = window_of(hwnd);
  // Only a top-level window can carry a bar. A handle of 0 removes the bar, and the menu it showed
  // is not destroyed.
  if (!w || !w->top_level() || (h && !menu_of(h))) return 0;
  w->menu = h;
  nonclient_changed(hwnd);
  return 1;
}

HMENU GetMenu(HWND hwnd) {
  const Window* w = window_of(hwnd);
  return w ? w->menu : 0;
}

BOOL DrawMenuBar(HWND hwnd) {
  if (!window_of(hwnd)) return 0;
  damage_window(hwnd);
  return 1;
}

BOOL TrackPopupMenuEx(HMENU h, UINT, int x, int y, HWND owner, const void*) {
  Window* w = window_of(owner);
  if (!menu_of(h) || !w || tracking) return 0;
  Tracking t;
  t.owner = owner;
  t.dpi = GetDpiForWindow(owner);
  SendMessage(owner, WM_ENTERMENULOOP, 1, 0);
  // The owner's handler may have destroyed it; `tracking` is not set yet, so there is nothing to
  // undo.
  if (!IsWindow(owner)) return 0;
  tracking = &t;
  // `flip_at` is the point itself: a menu 200 wide at x = 1900, with a right edge at 1920, opens
  // from 1700 to 1900.
  open_popup(t, h, {x, y}, true, x);
  run(t, 1);
  return 1;
}

// The menu closes at once, popups, capture and grab, even while its loop waits for a nested
// one (a window a timer opened); the loop ends when it next looks.
BOOL EndMenu() {
  if (!tracking) return 0;
  Tracking& t = *tracking;
  // `tracking` stays set until run gets back to its loop and cleans up, so no other menu can start
  // in between.
  t.done = true;
  close_all(t);
  if (t.bar_window) damage_window(t.bar_window);
  if (GetCapture() == t.owner) ReleaseCapture();
  if (IsWindow(t.owner)) current_display().grab_input(GetAncestor(t.owner, GA_ROOT), false);
  return 1;
}

LONG menu_bar_height(const Window& w) {
  // A height of 0 means there is no bar, which is also the answer for a menu already destroyed.
  // Otherwise it is the same metric as Metrics::row, so the items fill the bar exactly.
  if (!w.menu || !w.top_level() || !menu_of(w.menu)) return 0;
  return GetSystemMetricsForDpi(SM_CYMENU, dpi_of(w));
}

void draw_menu_bar(cairo_t* cr, const Window& w, int width) {
  LONG height = menu_bar_height(w);
  const Menu* menu = height ? menu_of(w.menu) : nullptr;
  if (!menu) return;
  Metrics m(dpi_of(w));
  fill(cr, {0, 0, width, height}, COLOR_MENU);
  // The levels can be empty while `tracking` is still set, after EndMenu, hence the test before
  // the first is read.
  int hot = tracking && tracking->bar_window == w.id && !tracking->levels.empty() ? tracking->levels[0].hot : -1;
  std::vector<RECT> items = bar_items(*menu, m);
  HFONT font = menu_font(m.dpi);
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& item = menu->items[i];
    if (item.separator()) continue;
    bool lit = static_cast<int>(i) == hot;
    if (lit) fill(cr, items[i], COLOR_HIGHLIGHT);
    draw_text(cr, caption_of(item).left, items[i].left + m.bar_pad, items[i], font,
              lit ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
  }
}

bool in_menu_bar(const Window& w, POINT p) {
  LONG height = menu_bar_height(w);
  RECT drawn = w.picture_rect();
  return height && contains({drawn.left, drawn.top, drawn.right, drawn.top + height}, p);
}

void track_menu_bar(HWND hwnd, POINT p) {
  Tracking t;
  if (!start_bar(t, hwnd)) return;
  int index = item_at(t.levels[0], p);
  // A point past the last item opens nothing, but the bar is still tracked and follows the
  // pointer.
  if (index >= 0) switch_bar(t, index, false);
  run(t, 0);
}

bool menu_access_key(HWND hwnd, char16_t ch) {
  const Window* w = window_of(hwnd);
  const Menu* menu = w && w->menu ? menu_of(w->menu) : nullptr;
  if (!menu || tracking) return false;
  if (ch >= u'A' && ch <= u'Z') ch = static_cast<char16_t>(ch - u'A' + u'a');
  bool found = std::any_of(menu->items.begin(), menu->items.end(),
                           [ch](const Item& i) { return !i.separator() && caption_of(i).left.key == ch; });
  // The letter is looked up before tracking starts, so one that matches nothing causes no menu
  // messages and stays free for the caller.
  if (!found) return false;
  Tracking t;
  // The key counts as used even when the window was destroyed on entering the menu.
  if (!start_bar(t, hwnd)) return true;
  on_char(t, ch);
  // For an item without a submenu on_char has already set `done`, so run skips its loop and goes
  // straight to closing and posting the command.
  run(t, 0);
  return true;
}

// The handle counter is left as it is, so menus made afterwards do not reuse old handles.
void forget_menus() {
  menus().table.clear();
  tracking = nullptr;
}

}  // namespace zel::display
