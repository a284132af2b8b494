/*
 * Builds the combo box out of two other controls: an optional EDIT child for typing and a LISTBOX
 * pop-up that holds the items and the current selection. combo_proc turns item messages into list
 * box messages, and field_proc offers the field's keys to take_key before the EDIT sees them. drop
 * remembers the selection, shows the list and captures the mouse, so pointer messages reach the
 * combo box and are routed to the list by mouse_while_dropped. close_up undoes this and either
 * keeps the highlighted item or restores the remembered one. The Combo record of each window
 * carries this state between messages.
 */
#include "platform/display/controls/combo-box.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "platform/display/compositor.h"
#include "platform/display/controls/controls.h"
#include "platform/display/controls/edit.h"
#include "platform/display/controls/list-box.h"
#include "platform/display/controls/theme.h"
#include "platform/display/display.h"
#include "platform/display/input.h"
#include "platform/display/message-loop.h"
#include "platform/display/scroll-bar.h"
#include "platform/display/system.h"
#include "platform/display/text.h"
#include "platform/display/window-table.h"
#include "platform/display/window.h"

namespace zel::display {
namespace controls {
namespace {

// The dropped list shows this many rows at the most; more scroll.
constexpr int most_rows = 30;
// The field's identifier among the combo box's children.
constexpr UINT_PTR field_id = 1001;

// One record per combo box, made by state<Combo> on first use. A drop-list keeps field at 0, so
// tests of c.field tell the two styles apart once the parts exist.
struct Combo {
  HWND field = 0;  // the EDIT of a CBS_DROPDOWN
  HWND list = 0;   // the dropped list, a pop-up
  bool dropped = false, focused = false;
  bool setting_text = false;  // the field's text is the program's, not the user's
  int before = -1;            // the chosen item when the list dropped
  int thumb_grab = -1;        // where the pointer holds the dropped list's thumb (-1: it does not)
};

// The procedure of the class EDIT, to which a combo box's field forwards.
WNDPROC field_base = nullptr;
// Declared ahead because create_parts installs it, while its body needs take_key.
LRESULT field_proc(HWND, UINT, WPARAM, LPARAM);

// The two styles share a bit (2 and 3), so both low bits are compared; testing for 2 alone would
// match a drop-list too.
bool is_drop_list(HWND w) { return (GetWindowLongPtr(w, GWL_STYLE) & 0x3) == CBS_DROPDOWNLIST; }

RECT client(HWND w) {
  RECT r;
  GetClientRect(w, &r);
  return r;
}

// The button leaves one pixel for the frame and takes at most half the width. In a 200 by 24
// client area with a 17 pixel scroll bar metric it is {182, 1, 199, 23}, and field_rect then ends
// at 182.
RECT button_rect(HWND w) {
  const RECT r = client(w);
  const int width = std::min<int>(GetSystemMetricsForDpi(SM_CXVSCROLL, GetDpiForWindow(w)), r.width() / 2);
  return {r.right - 1 - width, 1, r.right - 1, r.bottom - 1};
}

// Where the chosen item's text, or the field, stands: within the frame, left of the button.
RECT field_rect(HWND w) {
  const RECT r = client(w);
  return {2, 1, button_rect(w).left, r.bottom - 1};
}

// The list box's selection is the only record of the choice; while dropped it is also the
// highlight, so it may differ from what was chosen before. It is -1 when nothing is selected.
int chosen(const Combo& c) { return static_cast<int>(SendMessage(c.list, LB_GETCURSEL, 0, 0)); }
int item_count(const Combo& c) { return static_cast<int>(SendMessage(c.list, LB_GETCOUNT, 0, 0)); }

std::u16string item_text(const Combo& c, int i) {
  const LRESULT length = SendMessage(c.list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
  if (length < 0) return {};
  // One character more than the length leaves room for the terminator, which the resize to the
  // copied length cuts off again: 5 characters need a buffer of 6. A negative length, as for index
  // -1, gave an empty string above.
  std::u16string out(static_cast<size_t>(length) + 1, u'\0');
  out.resize(static_cast<size_t>(SendMessage(c.list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(out.data()))));
  return out;
}

void set_field_text(Combo& c, const std::u16string& text) {
  if (!c.field) return;
  // The flag stands only around the send: an EN_CHANGE that comes back through WM_COMMAND
  // meanwhile is not passed on as the user's edit.
  c.setting_text = true;
  SendMessage(c.field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  c.setting_text = false;
  SendMessage(c.field, EM_SETSEL, 0, static_cast<LPARAM>(-1));
}

// The chosen item shows: in the field, or drawn by the combo box itself.
void show_choice(HWND w, Combo& c) {
  const int i = chosen(c);
  // With no item chosen the field keeps its text, which may be something the user typed;
  // CB_SETCURSEL clears it separately.
  if (c.field && i >= 0) set_field_text(c, item_text(c, i));
  InvalidateRect(w, nullptr, 0);
}

// Also the page size for Page Up and Page Down. An empty list counts as one row, so the pop-up
// never has zero rows.
int list_rows(const Combo& c) { return std::clamp(item_count(c), 1, most_rows); }

// Does nothing when already dropped, which protects `before` from being overwritten by a mere
// highlight. A disabled combo box does not open.
void drop(HWND w, Combo& c) {
  if (c.dropped || !IsWindowEnabled(w)) return;
  c.before = chosen(c);
  RECT at;
  GetWindowRect(w, &at);
  TEXTMETRIC tm;
  GetTextMetrics(font_of(w), &tm);
  const int height = list_rows(c) * std::max<LONG>(tm.tmHeight, 1) + 2;
  MONITORINFO info;
  GetMonitorInfo(MonitorFromRect(at, MONITOR_DEFAULTTONEAREST), &info);
  int top = at.bottom;
  // The list goes above only if it overflows below and fits above; otherwise it stays below. With
  // a work area from 0 to 1080, a box from 1000 to 1024 and a height of 82, 1106 is too low and
  // 918 fits, so top becomes 918.
  if (top + height > info.rcWork.bottom && at.top - height >= info.rcWork.top) top = at.top - height;
  SetWindowPos(c.list, HWND_TOPMOST, at.left, top, at.width(), height, SWP_NOACTIVATE);
  SendMessage(c.list, LB_SETCURSEL, static_cast<WPARAM>(c.before), 0);
  ShowWindow(c.list, SW_SHOWNA);
  UpdateWindow(c.list);
  // Set before the capture and the input grab, so messages sent during those calls already find
  // the list dropped.
  c.dropped = true;
  SetCapture(w);
  current_display().grab_input(GetAncestor(w, GA_ROOT), true);
  InvalidateRect(w, nullptr, 0);
}

// Closes the dropped list; with `choose` the highlighted item becomes the chosen one (the
// parent hears of a change), else the choice stays as it was.
void close_up(HWND w, Combo& c, bool choose) {
  if (!c.dropped) return;
  // Cleared first because releasing the capture can bring WM_CAPTURECHANGED, whose handler calls
  // close_up again. That inner call must return at once; otherwise it would restore the old choice
  // over the one being accepted.
  c.dropped = false;
  c.thumb_grab = -1;
  ShowWindow(c.list, SW_HIDE);
  current_display().grab_input(GetAncestor(w, GA_ROOT), false);
  if (GetCapture() == w) ReleaseCapture();
  InvalidateRect(w, nullptr, 0);
  if (!choose) {
    SendMessage(c.list, LB_SETCURSEL, static_cast<WPARAM>(c.before), 0);
    return;
  }
  // Reopening and picking the same item is no change, so the parent hears nothing.
  if (chosen(c) == c.before) return;
  show_choice(w, c);
  notify_parent(w, CBN_SELCHANGE);
}

// Keys the combo box takes from itself or its field: true when taken.
bool take_key(HWND w, Combo& c, WPARAM vk, bool alt) {
  if (vk == VK_F4 || (alt && (vk == VK_DOWN || vk == VK_UP))) {
    if (c.dropped) close_up(w, c, true);
    else drop(w, c);
    return true;
  }
  if (c.dropped && (vk == VK_RETURN || vk == VK_ESCAPE)) {
    close_up(w, c, vk == VK_RETURN);
    return true;
  }
  // The count, the selection and the page all come from the list. With 100 items and item 5
  // selected, the page is 30: Page Down goes to 34 and Page Up to 0. With no selection `from` is
  // -1, so Down goes to item 0.
  const int last = item_count(c) - 1, from = chosen(c), page = list_rows(c);
  int to;
  switch (vk) {
    case VK_UP: to = std::max(from - 1, 0); break;
    case VK_DOWN: to = from + 1; break;
    case VK_PRIOR: to = std::max(from - page + 1, 0); break;
    case VK_NEXT: to = from + page - 1; break;
    case VK_HOME: to = 0; break;
    case VK_END: to = last; break;
    default: return false;
  }
  // Home and End belong to the field while the list is closed.
  if (c.field && !c.dropped && (vk == VK_HOME || vk == VK_END)) return false;
  // An empty list has last = -1, which makes `to` negative here. The key is still taken, but
  // nothing is selected or reported.
  to = std::min(to, last);
  if (to < 0 || to == from) return true;
  SendMessage(c.list, LB_SETCURSEL, static_cast<WPARAM>(to), 0);
  // While dropped a key only moves the highlight; the parent hears of it from close_up, if the
  // list closes with a choice.
  if (c.dropped) return true;
  show_choice(w, c);
  notify_parent(w, CBN_SELCHANGE);
  return true;
}

// Runs for the combo box's own focus or the field's EN_SETFOCUS; the guard keeps CBN_SETFOCUS to
// one per visit.
void focus_in(HWND w, Combo& c) {
  if (c.focused) return;
  c.focused = true;
  InvalidateRect(w, nullptr, 0);
  notify_parent(w, CBN_SETFOCUS);
}

// The focus went somewhere: unless it stayed within the combo box, the list closes.
void focus_out(HWND w, Combo& c) {
  const HWND now = GetFocus();
  // Passing the focus from the combo box to its field also raises WM_KILLFOCUS, so the window that
  // now has the focus decides whether it really left.
  if (!c.focused || now == w || (c.field && now == c.field)) return;
  close_up(w, c, false);
  c.focused = false;
  InvalidateRect(w, nullptr, 0);
  notify_parent(w, CBN_KILLFOCUS);
}

// The dropped list's scroll bar as it stands, and a screen point in the list's coordinates.
struct ListBar {
  scroll_bar::Layout layout;
  SCROLLINFO info;
  POINT at;
};
// Computes the layout afresh on each call, so it matches the list's present scroll position and
// size. Gives nothing when the list's window is gone.
std::optional<ListBar> list_bar(const Combo& c, POINT screen) {
  const Window* list = window_of(c.list);
  if (!list) return std::nullopt;
  ListBar out;
  out.info.fMask = SIF_ALL;
  GetScrollInfo(c.list, SB_VERT, &out.info);
  out.at = screen;
  ScreenToClient(c.list, &out.at);
  out.layout = scroll_bar::layout(scroll_bar::own_bar_rect(*list, SB_VERT), true, out.info, out.info.nPos);
  return out;
}

// A press on the dropped list's scroll bar: its arrows and track scroll a step; its thumb
// is held until the release.
void press_list_bar(Combo& c, POINT screen) {
  const std::optional<ListBar> bar = list_bar(c, screen);
  if (!bar) return;
  switch (scroll_bar::hit(bar->layout, bar->at)) {
    // Keeps the pointer's distance from the thumb's top. With the bar at 0, the thumb at 20 and a
    // press at 26 it is 6; dragging to 46 then asks position_at for a thumb start of 40.
    case scroll_bar::Part::thumb: c.thumb_grab = bar->at.y - bar->layout.bar.top - bar->layout.thumb_start; break;
    case scroll_bar::Part::line_up: SendMessage(c.list, WM_VSCROLL, SB_LINEUP, 0); break;
    case scroll_bar::Part::page_up: SendMessage(c.list, WM_VSCROLL, SB_PAGEUP, 0); break;
    case scroll_bar::Part::page_down: SendMessage(c.list, WM_VSCROLL, SB_PAGEDOWN, 0); break;
    case scroll_bar::Part::line_down: SendMessage(c.list, WM_VSCROLL, SB_LINEDOWN, 0); break;
    default: break;
  }
}

// The held thumb follows the pointer: the list's first row shown with it.
void drag_list_thumb(const Combo& c, POINT screen) {
  const std::optional<ListBar> bar = list_bar(c, screen);
  // A thumb of length 0 means there is nothing to drag.
  if (!bar || !bar->layout.thumb_length) return;
  const int top = scroll_bar::position_at(bar->layout, bar->info, bar->at.y - bar->layout.bar.top - c.thumb_grab);
  SendMessage(c.list, LB_SETTOPINDEX, static_cast<WPARAM>(top), 0);
}

// The item of the dropped list under a point of the combo box's client area, -1 for none;
// `in_list` says whether the point is over the list's window at all.
int item_under(HWND w, const Combo& c, LPARAM lp, bool* in_list, POINT* screen) {
  // The combo box has the capture, so these coordinates are relative to it even over the list, and
  // can be negative when the list stands above. They go through screen coordinates to be compared
  // with the list's window.
  POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  ClientToScreen(w, &p);
  *screen = p;
  RECT outer;
  GetWindowRect(c.list, &outer);
  *in_list = p.x >= outer.left && p.x < outer.right && p.y >= outer.top && p.y < outer.bottom;
  return *in_list ? LBItemFromPt(c.list, p, 0) : -1;
}

void mouse_while_dropped(HWND w, Combo& c, UINT message, LPARAM lp) {
  bool in_list = false;
  POINT screen;
  const int item = item_under(w, c, lp, &in_list, &screen);
  // A held thumb takes the mouse messages first, so dragging it across the rows neither highlights
  // nor chooses, and letting go over a row does not close the list.
  if (c.thumb_grab >= 0) {
    if (message == WM_MOUSEMOVE) drag_list_thumb(c, screen);
    if (message == WM_LBUTTONUP) c.thumb_grab = -1;
    return;
  }
  switch (message) {
    case WM_MOUSEMOVE:
      if (item >= 0 && item != chosen(c)) SendMessage(c.list, LB_SETCURSEL, static_cast<WPARAM>(item), 0);
      return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // A press outside the list closes it and restores the earlier choice. A press inside but on
      // no item is tried against the scroll bar; a press on an item waits for the release.
      if (!in_list) close_up(w, c, false);
      else if (item < 0) press_list_bar(c, screen);
      return;
    case WM_LBUTTONUP:
      // Choosing on the release lets the user press the button, drag to an item and let go. The
      // release of the click that opened the list usually falls on no item and leaves it open.
      if (item < 0) return;
      SendMessage(c.list, LB_SETCURSEL, static_cast<WPARAM>(item), 0);
      close_up(w, c, true);
      return;
    default: return;
  }
}

void draw_arrow(HDC dc, const RECT& button, bool enabled) {
  const double cx = (button.left + button.right) / 2.0, cy = (button.top + button.bottom) / 2.0;
  // A quarter of the button's shorter side, but at least 2. A button 17 wide and 22 high gives
  // 4.25, so the arrow is 8.5 wide and 4.25 high.
  const double half = std::max(2.0, std::min(button.width(), button.height()) / 4.0);
  cairo_move_to(dc, cx - half, cy - half / 2);
  cairo_line_to(dc, cx + half, cy - half / 2);
  cairo_line_to(dc, cx, cy + half / 2);
  cairo_close_path(dc);
  set_source_colour(dc, theme_colour(enabled ? Part::mark : Part::disabled_text));
  cairo_fill(dc);
}

void paint(HWND w, const Combo& c) {
  PAINTSTRUCT ps;
  const HDC dc = BeginPaint(w, &ps);
  if (!dc) return;
  const RECT r = client(w);
  const bool enabled = IsWindowEnabled(w);
  const Colours colours = ctl_colors(w, WM_CTLCOLORLISTBOX, dc);
  set_source_colour(dc, colours.fill);
  cairo_rectangle(dc, 0, 0, r.width(), r.height());
  cairo_fill(dc);
  const RECT button = button_rect(w);
  set_source_colour(dc, theme_colour(c.dropped ? Part::frame : Part::face));
  cairo_rectangle(dc, button.left, button.top, button.width(), button.height());
  cairo_fill(dc);
  draw_arrow(dc, button, enabled);
  cairo_save(dc);
  cairo_set_line_width(dc, 1);
  set_source_colour(dc, theme_colour(Part::frame));
  // The half-pixel offset centres the one-pixel line on whole pixels; on whole coordinates cairo
  // would smear it over two.
  cairo_rectangle(dc, 0.5, 0.5, r.width() - 1, r.height() - 1);
  cairo_stroke(dc);
  cairo_restore(dc);
  // The EDIT child paints its own text, so only a drop-list goes on from here. The paint must
  // still be ended on this way out.
  if (c.field) {
    EndPaint(w, &ps);
    return;
  }
  // A drop-list draws its chosen item, highlighted while it has the focus and is closed.
  RECT text = field_rect(w);
  COLORREF colour = colours.text;
  if (c.focused && !c.dropped && enabled) {
    const RECT mark{text.left, text.top + 1, text.right - 1, text.bottom - 1};
    set_source_colour(dc, GetSysColor(COLOR_HIGHLIGHT));
    cairo_rectangle(dc, mark.left, mark.top, mark.width(), mark.height());
    cairo_fill(dc);
    draw_focus_mark(dc, mark);
    colour = GetSysColor(COLOR_HIGHLIGHTTEXT);
  }
  const int i = chosen(c);
  if (i >= 0) {
    text.left += 2;
    set_source_colour(dc, colour);
    DrawText(dc, item_text(c, i), &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS, font_of(w));
  }
  EndPaint(w, &ps);
}

void create_parts(HWND w, Combo& c, const CREATESTRUCT& create) {
  const RECT f = field_rect(w);
  if (!is_drop_list(w)) {
    const DWORD scrolls = (create.style & CBS_AUTOHSCROLL) ? ES_AUTOHSCROLL : 0;
    // c.field is still 0 while the EDIT is being created, so WM_COMMAND ignores notifications sent
    // during that time.
    c.field = CreateWindowEx(0, u"EDIT", create.lpszName, WS_CHILD | WS_VISIBLE | scrolls, f.left, f.top, f.width(),
                             f.height(), w, field_id, nullptr);
    // The EDIT's own procedure is read before it is replaced on the next line, and kept once for
    // all fields. Reading it after the replacement would make field_proc forward to itself.
    if (!field_base) field_base = reinterpret_cast<WNDPROC>(GetWindowLongPtr(c.field, GWLP_WNDPROC));
    SetWindowLongPtr(c.field, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&field_proc));
  }
  // Made hidden with a placeholder height; drop sets the real place and size. WS_EX_NOACTIVATE
  // keeps a click on the list from activating it and so taking the focus from the combo box.
  c.list = CreateWindowEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, u"LISTBOX", u"",
                          WS_POPUP | WS_VSCROLL | LBS_NOINTEGRALHEIGHT, 0, 0, create.cx, 1, w, 0, nullptr);
}

// What a drop-list answers for its window text: its chosen item's.
LRESULT chosen_text(const Combo& c, UINT message, WPARAM wp, LPARAM lp) {
  const std::u16string text = chosen(c) >= 0 ? item_text(c, chosen(c)) : std::u16string();
  if (message == WM_GETTEXTLENGTH) return static_cast<LRESULT>(text.size());
  if (!wp || !lp) return 0;
  // wParam counts the terminator too: a buffer of 4 takes "Hel" of "Hello" and returns 3. A size
  // of 0 was turned away above, as subtracting 1 would wrap around.
  const size_t n = std::min(text.size(), static_cast<size_t>(wp) - 1);
  auto* out = reinterpret_cast<char16_t*>(lp);
  std::copy_n(text.data(), n, out);
  out[n] = u'\0';
  return static_cast<LRESULT>(n);
}

LRESULT combo_proc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  // Holds a share of state that already exists, so `c` stays valid if a notification sent below
  // makes the parent destroy this window.
  const std::shared_ptr<void> kept = state_ptr(w);
  Combo& c = state<Combo>(w);
  switch (message) {
    case WM_CREATE: create_parts(w, c, *reinterpret_cast<const CREATESTRUCT*>(lp)); return 0;
    case WM_DESTROY:
      // Closing comes first because it still talks to the list. The list is a pop-up, not a child,
      // so it is destroyed here explicitly.
      close_up(w, c, false);
      if (c.list) DestroyWindow(c.list);
      c.list = 0;
      return 0;
    case CB_ADDSTRING: return SendMessage(c.list, LB_ADDSTRING, 0, lp);
    case CB_INSERTSTRING: return SendMessage(c.list, LB_INSERTSTRING, wp, lp);
    case CB_DELETESTRING:
    case CB_RESETCONTENT: {
      const LRESULT result = SendMessage(c.list, message == CB_RESETCONTENT ? LB_RESETCONTENT : LB_DELETESTRING, wp, 0);
      // The removed item may have been the chosen one that a drop-list paints, so it is redrawn.
      InvalidateRect(w, nullptr, 0);
      return result;
    }
    case CB_GETCOUNT: return item_count(c);
    case CB_GETCURSEL: return chosen(c);
    case CB_GETLBTEXT: return SendMessage(c.list, LB_GETTEXT, wp, lp);
    case CB_GETLBTEXTLEN: return SendMessage(c.list, LB_GETTEXTLEN, wp, lp);
    case CB_SETCURSEL: {
      const LRESULT result = SendMessage(c.list, LB_SETCURSEL, wp, 0);
      // A failed or cleared selection (index -1) empties the field, since show_choice leaves it
      // alone when nothing is chosen.
      if (result < 0 && c.field) set_field_text(c, u"");
      show_choice(w, c);
      return result;
    }
    case CB_SHOWDROPDOWN:
      if (wp) drop(w, c);
      else close_up(w, c, false);
      return 1;
    case CB_GETDROPPEDSTATE: return c.dropped;
    case CB_SETEDITSEL:
      if (!c.field) return CB_ERR;
      // Both halves are read as signed words, so a high word of 0xFFFF becomes -1: lParam
      // 0xFFFF0000 selects from 0 to the end.
      SendMessage(c.field, EM_SETSEL, static_cast<WPARAM>(GET_X_LPARAM(lp)), GET_Y_LPARAM(lp));
      return 1;
    case WM_SETTEXT:
      if (!c.field) return DefWindowProc(w, message, wp, lp);
      c.setting_text = true;
      SendMessage(c.field, WM_SETTEXT, wp, lp);
      c.setting_text = false;
      return 1;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: return c.field ? SendMessage(c.field, message, wp, lp) : chosen_text(c, message, wp, lp);
    case WM_SETFONT:
      set_font(w, wp, lp);
      if (c.field) SendMessage(c.field, WM_SETFONT, wp, lp);
      SendMessage(c.list, WM_SETFONT, wp, 0);
      return 0;
    case WM_GETFONT: return font_of(w);
    case WM_COMMAND:
      if (c.field && static_cast<HWND>(lp) == c.field) {
        const WORD code = HIWORD(wp);
        if (code == EN_SETFOCUS) focus_in(w, c);
        else if (code == EN_KILLFOCUS) focus_out(w, c);
        else if (code == EN_CHANGE && !c.setting_text) notify_parent(w, CBN_EDITCHANGE);
      }
      return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC: {
      const HWND parent = GetParent(w);
      // The combo box's own handle replaces that of the field or list, so the parent sees one
      // control.
      return parent ? SendMessage(parent, message, wp, w) : 0;
    }
    case WM_SETFOCUS:
      if (c.field) SetFocus(c.field);
      else focus_in(w, c);
      return 0;
    case WM_KILLFOCUS: focus_out(w, c); return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (take_key(w, c, wp, message == WM_SYSKEYDOWN)) return 0;
      return DefWindowProc(w, message, wp, lp);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (c.dropped) {
        mouse_while_dropped(w, c, message, lp);
        return 0;
      }
      SetFocus(c.field ? c.field : w);
      // Moving the focus sends notifications, and a parent may destroy the combo box in answer to
      // one.
      if (!IsWindow(w)) return 0;
      // A drop-list opens from a click anywhere on it; with a field, only from the button.
      if (!c.field || GET_X_LPARAM(lp) >= button_rect(w).left) drop(w, c);
      return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
      if (c.dropped) mouse_while_dropped(w, c, message, lp);
      return 0;
    case WM_MOUSEWHEEL: return c.dropped ? SendMessage(c.list, message, wp, lp) : 0;
    case WM_CAPTURECHANGED:
      // lParam names the window gaining the capture. Taking it for the combo box itself must not
      // close the list that drop has just opened.
      if (static_cast<HWND>(lp) != w) close_up(w, c, false);
      return 0;
    case WM_ENABLE:
      if (c.field) EnableWindow(c.field, static_cast<BOOL>(wp));
      if (!wp) close_up(w, c, false);
      InvalidateRect(w, nullptr, 0);
      return 0;
    case WM_SIZE:
      if (c.field) {
        const RECT f = field_rect(w);
        MoveWindow(c.field, f.left, f.top, f.width(), f.height(), 1);
      }
      return 0;
    // paint fills the whole client area, so erasing first would only flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paint(w, c); return 0;
    default: return DefWindowProc(w, message, wp, lp);
  }
}

// A combo box's field: the keys that move, drop or close the list go to the combo box.
LRESULT field_proc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  // Keys that take_key declines, such as letters or Home with the list closed, go on to the EDIT's
  // own procedure.
  if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
    const HWND combo = GetParent(w);
    if (combo && take_key(combo, state<Combo>(combo), wp, message == WM_SYSKEYDOWN)) return 0;
  }
  return CallWindowProc(field_base, w, message, wp, lp);
}

}  // namespace

// The EDIT and LISTBOX classes must exist before a combo box is created, because create_parts
// makes windows of both.
void register_combo_box_class() {
  register_edit_class();
  register_list_box_class();
  register_control_class(u"COMBOBOX", combo_proc, IDC_ARROW);
}

}  // namespace controls
}  // namespace zel::display
