/*
 * Runs the list box as a window procedure over a per-window state that holds the texts, the
 * selection, the caret and the scroll offsets. Clicks, drags and keys end in pick, which alters
 * the selection, scrolls the item into view, repaints and then tells the parent; selection
 * messages from the program change the state directly and send no notice. Changes of items, extent
 * or position go through update_bars, which also brings the offsets back into range. The selection
 * flags must stay as many as the items.
 */
#include "platform/display/controls/list-box.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display/compositor.h"
#include "platform/display/controls/controls.h"
#include "platform/display/controls/theme.h"
#include "platform/display/input.h"
#include "platform/display/message-loop.h"
#include "platform/display/system.h"
#include "platform/display/text.h"
#include "platform/display/utf16.h"
#include "platform/display/window.h"

namespace zel::display {
namespace controls {
namespace {

// The text stands this far in from a row's left edge.
constexpr int text_margin = 2;
constexpr int wheel_rows = 3;

// The items' texts end to end in one buffer, as UTF-8, with where each starts: a list of a
// hundred thousand short items holds them in two megabytes, not in an allocation each.
class ItemTexts {
 public:
  size_t size() const { return starts_.size(); }
  bool empty() const { return starts_.empty(); }
  std::u16string operator[](size_t i) const { return utf16_of(bytes(i)); }
  // Offsets count UTF-8 bytes. With "ab" and "cde" stored, starts_ is 0, 2; inserting "x" at 1
  // puts it at byte 2 and first makes starts_ 0, 2, 2, then the starts behind the new one move by
  // its length, giving 0, 2, 3. `at` may equal size(), which appends.
  void insert(size_t at, std::u16string_view text) {
    const std::string added = utf8_of(text);
    const size_t start = at < starts_.size() ? starts_[at] : chars_.size();
    chars_.insert(start, added);
    starts_.insert(starts_.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint32_t>(start));
    for (size_t i = at + 1; i < starts_.size(); ++i) starts_[i] += static_cast<uint32_t>(added.size());
  }
  void erase(size_t at) {
    // The length has to be read before starts_ changes, as it comes from the next item's start.
    const size_t length = bytes(at).size();
    chars_.erase(starts_[at], length);
    starts_.erase(starts_.begin() + static_cast<std::ptrdiff_t>(at));
    for (size_t i = at; i < starts_.size(); ++i) starts_[i] -= static_cast<uint32_t>(length);
  }
  void clear() {
    chars_ = std::string();
    starts_ = std::vector<uint32_t>();
  }

 private:
  // An item ends where the next one starts, the last at the end of the buffer. The view is good
  // only until chars_ changes.
  std::string_view bytes(size_t i) const {
    const size_t end = i + 1 < starts_.size() ? starts_[i + 1] : chars_.size();
    return std::string_view(chars_).substr(starts_[i], end - starts_[i]);
  }
  std::string chars_;
  std::vector<uint32_t> starts_;
};

// `top` counts rows, while `extent` and `scroll_x` count pixels. An index of -1 means no item.
struct ListBox {
  ItemTexts items;
  // With extended selection, one flag per item; a single selection keeps `single` only.
  std::vector<char> chosen;
  int single = -1;
  int caret = -1;   // the item with the focus mark, where keys move from
  int anchor = -1;  // where a Shift selection extends from
  int top = 0;      // the first row shown
  int extent = 0;   // the width the horizontal bar scrolls over
  int scroll_x = 0;
  bool focused = false, dragging = false;
  // A pop-up list (one dropped from a combo box) is heard by the window it was made for, not
  // by the window owning it; other lists by their parent (0 here).
  HWND told = 0;
};

DWORD style_of(HWND w) { return static_cast<DWORD>(GetWindowLongPtr(w, GWL_STYLE)); }
bool extended(HWND w) { return style_of(w) & LBS_EXTENDEDSEL; }
int count(const ListBox& l) { return static_cast<int>(l.items.size()); }

int row_height(HWND w) {
  TEXTMETRIC tm;
  GetTextMetrics(font_of(w), &tm);
  // At least 1, because page_rows and nearest_item divide by it.
  return std::max<LONG>(tm.tmHeight, 1);
}

RECT client(HWND w) {
  RECT r;
  GetClientRect(w, &r);
  return r;
}

// Whole rows that fit (at least one).
int page_rows(HWND w) { return std::max(1, static_cast<int>(client(w).height() / row_height(w))); }

bool is_selected(HWND w, const ListBox& l, int i) {
  if (i < 0 || i >= count(l)) return false;
  return extended(w) ? l.chosen[static_cast<size_t>(i)] != 0 : l.single == i;
}

// Puts the offsets in range before the bars are told. The last top row is count - page: 25 items
// at 10 rows a page stop at 15. nMax is the last index, not the count, and with a page set a bar
// reaches nMax - nPage + 1, here 24 - 10 + 1 = 15, the same limit.
void update_bars(HWND w, ListBox& l) {
  const int page = page_rows(w);
  l.top = std::clamp(l.top, 0, std::max(0, count(l) - page));
  if (style_of(w) & WS_VSCROLL) {
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMax = std::max(0, count(l) - 1);
    info.nPage = static_cast<UINT>(page);
    info.nPos = l.top;
    SetScrollInfo(w, SB_VERT, &info, 1);
  }
  if (style_of(w) & WS_HSCROLL) {
    const int width = client(w).width();
    l.scroll_x = std::clamp(l.scroll_x, 0, std::max(0, l.extent - width));
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMax = std::max(0, l.extent - 1);
    info.nPage = static_cast<UINT>(std::max(width, 0));
    info.nPos = l.scroll_x;
    SetScrollInfo(w, SB_HORZ, &info, 1);
  }
}

void changed(HWND w, ListBox& l) {
  update_bars(w, l);
  InvalidateRect(w, nullptr, 0);
}

// Scrolls so that an item shows whole.
void show_item(HWND w, ListBox& l, int i) {
  if (i < 0) return;
  // With 10 rows a page and top 0, item 12 moves top to 12 - 10 + 1 = 3, so rows 3 to 12 show. An
  // item already in view moves nothing. Callers go on to changed(), which updates the bars and
  // repaints.
  const int page = page_rows(w);
  if (i < l.top) l.top = i;
  else if (i >= l.top + page) l.top = i - page + 1;
}

void notify(HWND w, const ListBox& l, WORD code) {
  if (code == LBN_SETFOCUS || code == LBN_KILLFOCUS || (style_of(w) & LBS_NOTIFY)) notify_parent(w, code, l.told);
}

// Selects the items from `from` to `to` (either order) and nothing else.
void select_range(HWND w, ListBox& l, int from, int to) {
  if (!extended(w)) {
    l.single = to;
    return;
  }
  // Both ends at -1 clear everything, as the loop then runs from 0 to -1.
  std::fill(l.chosen.begin(), l.chosen.end(), 0);
  for (int i = std::max(0, std::min(from, to)); i <= std::max(from, to) && i < count(l); ++i)
    l.chosen[static_cast<size_t>(i)] = 1;
}

// The user picks item `i` (-1: none), the modifier keys as a click or a key gives them: a
// plain pick selects it alone, Shift from the anchor, Ctrl (with a click) toggles it. The
// parent hears of a change.
void pick(HWND w, ListBox& l, int i, bool shift, bool toggle) {
  if (i < 0 || i >= count(l)) return;
  // The old selection is kept for comparison, so picking what is already selected, as most moves
  // of a drag do, sends no LBN_SELCHANGE.
  const std::vector<char> before_chosen = extended(w) ? l.chosen : std::vector<char>{};
  const int before = l.single;
  if (extended(w) && toggle) {
    l.chosen[static_cast<size_t>(i)] ^= 1;
    l.anchor = i;
  } else if (extended(w) && shift && l.anchor >= 0) {
    // The anchor stays put, so further Shift picks grow or shrink the same range: anchor 3, then
    // 7, then 5 leaves 3 to 5 selected. Ctrl was tested first and wins when both are held.
    select_range(w, l, l.anchor, i);
  } else {
    select_range(w, l, i, i);
    l.anchor = i;
  }
  l.caret = i;
  show_item(w, l, i);
  changed(w, l);
  // Comes last, since the parent may send messages back or destroy the control while it handles
  // this.
  if (extended(w) ? l.chosen != before_chosen : l.single != before) notify(w, l, LBN_SELCHANGE);
}

// The item at a point of the client area, the nearest one when the point is beyond the
// rows; -1 for an empty list.
int nearest_item(HWND w, const ListBox& l, int y) {
  if (l.items.empty()) return -1;
  // Integer division rounds towards zero, so y = -5 would give row 0. The -1 makes a drag above
  // the list reach the item before `top`, which pick then scrolls into view.
  const int row = y < 0 ? -1 : y / row_height(w);
  return std::clamp(l.top + row, 0, count(l) - 1);
}

void scroll(HWND w, ListBox& l, int bar, WPARAM wp) {
  SCROLLINFO info;
  info.fMask = SIF_ALL;
  GetScrollInfo(w, bar, &info);
  const bool vertical = bar == SB_VERT;
  // Vertical positions count rows and horizontal ones pixels, so a horizontal line step is half a
  // row's height.
  const int line = vertical ? 1 : std::max(1, row_height(w) / 2);
  const int page = vertical ? page_rows(w) : std::max(1, client(w).width());
  const std::optional<int> moved = scrolled_position(wp, vertical ? l.top : l.scroll_x, line, page, info);
  if (!moved) return;
  (vertical ? l.top : l.scroll_x) = std::max(*moved, 0);
  changed(w, l);
}

void key_down(HWND w, ListBox& l, WPARAM vk) {
  if (l.items.empty()) return;
  const int from = l.caret < 0 ? (extended(w) ? 0 : std::max(l.single, 0)) : l.caret;
  const int page = page_rows(w), last = count(l) - 1;
  int to;
  switch (vk) {
    case VK_UP: to = from - 1; break;
    // With nothing to start from, Down picks the first item instead of passing over it to the
    // second.
    case VK_DOWN: to = l.caret < 0 && l.single < 0 ? 0 : from + 1; break;
    // A page step keeps one row in common: from item 5 with 10 rows, Page Down goes to 14 and Page
    // Up to -4, which the clamp below turns into 0.
    case VK_PRIOR: to = from - page + 1; break;
    case VK_NEXT: to = from + page - 1; break;
    case VK_HOME: to = 0; break;
    case VK_END: to = last; break;
    default: return;
  }
  pick(w, l, std::clamp(to, 0, last), GetKeyState(VK_SHIFT) & 0x8000, false);
}

void paint(HWND w, ListBox& l) {
  PAINTSTRUCT ps;
  const HDC dc = BeginPaint(w, &ps);
  if (!dc) return;
  const RECT r = client(w);
  const Colours colours = ctl_colors(w, WM_CTLCOLORLISTBOX, dc, l.told);
  const bool enabled = IsWindowEnabled(w);
  set_source_colour(dc, colours.fill);
  cairo_rectangle(dc, 0, 0, r.width(), r.height());
  cairo_fill(dc);
  const int height = row_height(w);
  const HFONT font = font_of(w);
  // Ends at the first row that would start below the client area, so a partly visible last row is
  // drawn and the cost does not grow with the item count.
  for (int i = l.top, y = 0; i < count(l) && y < r.height(); ++i, y += height) {
    RECT row{0, y, r.width(), y + height};
    COLORREF text = colours.text;
    if (is_selected(w, l, i)) {
      set_source_colour(dc, GetSysColor(enabled ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
      cairo_rectangle(dc, row.left, row.top, row.width(), row.height());
      cairo_fill(dc);
      if (enabled) text = GetSysColor(COLOR_HIGHLIGHTTEXT);
    }
    // Only the text moves with the horizontal scroll; the highlight and the focus mark keep the
    // full client width.
    RECT at{text_margin - l.scroll_x, y, r.width(), y + height};
    set_source_colour(dc, text);
    DrawText(dc, l.items[static_cast<size_t>(i)], &at, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, font);
    if (l.focused && i == std::max(l.caret, 0)) draw_focus_mark(dc, row);
  }
  if (l.focused && l.items.empty()) draw_focus_mark(dc, {0, 0, r.width(), height});
  // A list dropped from a combo box is a pop-up with nothing around it: it draws its edge.
  if (style_of(w) & WS_POPUP) {
    cairo_set_line_width(dc, 1);
    set_source_colour(dc, GetSysColor(COLOR_WINDOWFRAME));
    cairo_rectangle(dc, 0.5, 0.5, r.width() - 1, r.height() - 1);
    cairo_stroke(dc);
  }
  EndPaint(w, &ps);
}

// Keeps the indices that follow the items across an insertion (+1) or a deletion (-1) at `at`.
void shift_indices(ListBox& l, int at, int by) {
  // Inserting at 2 turns index 2 into 3, since the old item moves down. Deleting at 2 turns 2 into
  // -1 and 3 into 2. Lower indices stay.
  for (int* index : {&l.single, &l.caret, &l.anchor}) {
    if (*index < at) continue;
    if (by < 0 && *index == at) *index = -1;
    else *index += by;
  }
}

LRESULT insert(HWND w, ListBox& l, WPARAM where, LPARAM text) {
  // The low 32 bits are read as signed, so the -1 that LB_ADDSTRING passes comes out negative and
  // appends. An index equal to the count appends too; one beyond it is refused.
  const auto at = static_cast<int>(static_cast<int32_t>(where));
  if (at > count(l)) return LB_ERR;
  const int index = at < 0 ? count(l) : at;
  l.items.insert(static_cast<size_t>(index),
                 text ? std::u16string_view(reinterpret_cast<const char16_t*>(text)) : std::u16string_view());
  // The flag goes in whatever the selection mode, so `chosen` keeps the length of `items`.
  l.chosen.insert(l.chosen.begin() + index, 0);
  shift_indices(l, index, 1);
  changed(w, l);
  return index;
}

LRESULT list_box_proc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  // Kept alive while the parent hears a notification and may destroy the control.
  const std::shared_ptr<void> kept = state_ptr(w);
  ListBox& l = state<ListBox>(w);
  switch (message) {
    case WM_CREATE:
      if (style_of(w) & WS_POPUP) l.told = reinterpret_cast<const CREATESTRUCT*>(lp)->hwndParent;
      return 0;
    case LB_ADDSTRING: return insert(w, l, static_cast<WPARAM>(-1), lp);
    case LB_INSERTSTRING: return insert(w, l, wp, lp);
    case LB_DELETESTRING: {
      const auto at = static_cast<int>(static_cast<int32_t>(wp));
      if (at < 0 || at >= count(l)) return LB_ERR;
      l.items.erase(static_cast<size_t>(at));
      l.chosen.erase(l.chosen.begin() + at);
      shift_indices(l, at, -1);
      changed(w, l);
      return count(l);
    }
    case LB_RESETCONTENT:
      l.items.clear();
      l.chosen.clear();
      l.single = l.caret = l.anchor = -1;
      l.top = 0;
      changed(w, l);
      return 0;
    case LB_GETCOUNT: return count(l);
    case LB_GETTEXTLEN:
    case LB_GETTEXT: {
      const auto at = static_cast<int>(static_cast<int32_t>(wp));
      if (at < 0 || at >= count(l)) return LB_ERR;
      const std::u16string text = l.items[static_cast<size_t>(at)];
      // LB_GETTEXTLEN shares this path but skips the copy. The length returned leaves out the
      // closing NUL, for which the buffer needs one more unit.
      if (message == LB_GETTEXT && lp) {
        auto* out = reinterpret_cast<char16_t*>(lp);
        std::copy(text.begin(), text.end(), out);
        out[text.size()] = u'\0';
      }
      return static_cast<LRESULT>(text.size());
    }
    case LB_SETCURSEL: {
      const auto at = static_cast<int>(static_cast<int32_t>(wp));
      const bool valid = at >= 0 && at < count(l);
      // An index out of range clears the selection and the caret as well as returning LB_ERR, so
      // -1 serves to deselect.
      select_range(w, l, valid ? at : -1, valid ? at : -1);
      l.caret = l.anchor = valid ? at : -1;
      show_item(w, l, at);
      changed(w, l);
      return valid ? at : LB_ERR;
    }
    case LB_GETCURSEL:
      if (extended(w)) return l.caret;
      return l.single;
    case LB_GETSELCOUNT: return extended(w) ? std::count(l.chosen.begin(), l.chosen.end(), 1) : LB_ERR;
    case LB_GETSELITEMS: {
      if (!extended(w)) return LB_ERR;
      auto* out = reinterpret_cast<int*>(lp);
      LRESULT n = 0;
      for (int i = 0; i < count(l) && out && n < static_cast<LRESULT>(wp); ++i)
        if (l.chosen[static_cast<size_t>(i)]) out[n++] = i;
      return n;
    }
    case LB_GETTOPINDEX: return l.top;
    case LB_SETTOPINDEX: {
      const auto at = static_cast<int>(static_cast<int32_t>(wp));
      if (at < 0 || at >= std::max(count(l), 1)) return LB_ERR;
      l.top = at;
      changed(w, l);
      return 0;
    }
    case LB_SETHORIZONTALEXTENT:
      l.extent = static_cast<int>(wp);
      changed(w, l);
      return 0;
    case LB_ITEMFROMPOINT: {
      const int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
      const RECT r = client(w);
      const int item = nearest_item(w, l, y);
      // The item is clamped to a real one, so the high word has to tell whether the point hit it.
      // With three items in rows of 16 and top 0, y = 60 gives item 2, which ends at 48: outside.
      const bool outside = x < 0 || x >= r.right || y < 0 || y >= r.bottom || item < 0 ||
                           y >= (item - l.top + 1) * row_height(w);
      return MAKELPARAM(std::max(item, 0), outside ? 1 : 0);
    }
    case WM_SETFONT:
      set_font(w, wp, lp);
      update_bars(w, l);
      return 0;
    case WM_GETFONT: return font_of(w);
    case WM_SETFOCUS:
      l.focused = true;
      InvalidateRect(w, nullptr, 0);
      notify(w, l, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      l.focused = false;
      InvalidateRect(w, nullptr, 0);
      notify(w, l, LBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // Moving the focus notifies the parent, which may destroy the control; hence the IsWindow
      // test before going on.
      if (GetFocus() != w) SetFocus(w);
      if (!IsWindow(w)) return 0;
      const LRESULT hit = SendMessage(w, LB_ITEMFROMPOINT, 0, lp);
      const int item = LOWORD(static_cast<uint64_t>(hit));
      const bool on_item = HIWORD(static_cast<uint64_t>(hit)) == 0;
      if (on_item) pick(w, l, item, wp & MK_SHIFT, wp & MK_CONTROL);
      if (message == WM_LBUTTONDBLCLK) {
        if (on_item) notify(w, l, LBN_DBLCLK);
        return 0;
      }
      // Only a plain click starts a drag. It has just set the anchor, from which the moves extend
      // the range in extended selection; the capture keeps moves coming when the pointer leaves
      // the list.
      l.dragging = on_item && !(wp & (MK_SHIFT | MK_CONTROL));
      if (l.dragging) SetCapture(w);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (l.dragging) pick(w, l, nearest_item(w, l, GET_Y_LPARAM(lp)), extended(w), false);
      return 0;
    case WM_LBUTTONUP:
      if (l.dragging) ReleaseCapture();
      return 0;
    // Ends the drag however the capture is lost, by the button's release or by another window
    // taking it.
    case WM_CAPTURECHANGED: l.dragging = false; return 0;
    case WM_MOUSEWHEEL: {
      const int notches = GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA;
      // A positive delta moves towards the start: from top 10, one notch gives 7. When fewer than
      // three whole rows fit, the step is a page, so no row is skipped.
      l.top -= notches * std::min(wheel_rows, page_rows(w));
      l.top = std::max(l.top, 0);
      changed(w, l);
      return 0;
    }
    case WM_KEYDOWN: key_down(w, l, wp); return 0;
    case WM_VSCROLL:
    case WM_HSCROLL: scroll(w, l, message == WM_VSCROLL ? SB_VERT : SB_HORZ, wp); return 0;
    case WM_SIZE: update_bars(w, l); return 0;
    case WM_ENABLE: InvalidateRect(w, nullptr, 0); return 0;
    // paint fills the whole client area itself, so nothing is erased beforehand.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paint(w, l); return 0;
    default: return DefWindowProc(w, message, wp, lp);
  }
}

}  // namespace

void register_list_box_class() { register_control_class(u"LISTBOX", list_box_proc, IDC_ARROW); }

}  // namespace controls

int LBItemFromPt(HWND list, POINT screen, BOOL auto_scroll) {
  if (!IsWindow(list) || !ScreenToClient(list, &screen)) return -1;
  RECT r;
  GetClientRect(list, &r);
  // Scrolls before the hit test, and only for a point within the list's width. That point still
  // lies outside the client area afterwards, so a call that scrolls returns -1.
  if (auto_scroll && screen.x >= 0 && screen.x < r.right && (screen.y < 0 || screen.y >= r.bottom))
    SendMessage(list, WM_VSCROLL, screen.y < 0 ? SB_LINEUP : SB_LINEDOWN, 0);
  const LRESULT hit = SendMessage(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(screen.x, screen.y));
  const auto bits = static_cast<uint64_t>(hit);
  return HIWORD(bits) ? -1 : LOWORD(bits);
}

}  // namespace zel::display
