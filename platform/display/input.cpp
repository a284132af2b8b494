/*
 * Turns pointer, key and text events from a display into window messages, and keeps the focus,
 * activation, capture and key state they depend on. The keys are held twice in layer(): the
 * `input` functions change async_keys as events arrive, while apply_input_state changes keys when
 * a message is retrieved, so GetKeyState and the characters agree with the message being handled.
 * Events go through queue, whereas focus, activation and capture changes are sent at once and may
 * run window procedures that change the same state. That is why several functions look a window up
 * again, or reread the focus, after a send.
 */
#include "platform/display/input.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/display/display.h"
#include "platform/display/menu.h"
#include "platform/display/message-loop.h"
#include "platform/display/scroll-bar.h"
#include "platform/display/window-table.h"
#include "platform/display/window.h"

namespace zel::display {
namespace {

// The US keyboard: a virtual key's scan code (set 1), whether it is an extended key, and the
// characters it gives without and with Shift.
struct KeyRow {
  BYTE vk;
  BYTE scan;
  bool extended;
  // Zero means that the key gives no character. us_char and MapVirtualKey test only `plain` for
  // this, so a row with a shifted character needs a plain one too.
  char16_t plain, shifted;
};

// The order matters to lookups that take the first match: the generic modifier rows stand before
// the left ones with the same scan code. A scan code can occur twice, as 0x35 does for VK_OEM_2
// and, extended, for VK_DIVIDE.
constexpr KeyRow us_keys[] = {
    {VK_ESCAPE, 0x01, false, 27, 27}, {'1', 0x02, false, '1', '!'}, {'2', 0x03, false, '2', '@'},
    {'3', 0x04, false, '3', '#'}, {'4', 0x05, false, '4', '$'}, {'5', 0x06, false, '5', '%'},
    {'6', 0x07, false, '6', '^'}, {'7', 0x08, false, '7', '&'}, {'8', 0x09, false, '8', '*'},
    {'9', 0x0A, false, '9', '('}, {'0', 0x0B, false, '0', ')'}, {VK_OEM_MINUS, 0x0C, false, '-', '_'},
    {VK_OEM_PLUS, 0x0D, false, '=', '+'}, {VK_BACK, 0x0E, false, 8, 8}, {VK_TAB, 0x0F, false, 9, 9},
    {'Q', 0x10, false, 'q', 'Q'}, {'W', 0x11, false, 'w', 'W'}, {'E', 0x12, false, 'e', 'E'},
    {'R', 0x13, false, 'r', 'R'}, {'T', 0x14, false, 't', 'T'}, {'Y', 0x15, false, 'y', 'Y'},
    {'U', 0x16, false, 'u', 'U'}, {'I', 0x17, false, 'i', 'I'}, {'O', 0x18, false, 'o', 'O'},
    {'P', 0x19, false, 'p', 'P'}, {VK_OEM_4, 0x1A, false, '[', '{'}, {VK_OEM_6, 0x1B, false, ']', '}'},
    {VK_RETURN, 0x1C, false, 13, 13}, {VK_CONTROL, 0x1D, false, 0, 0}, {VK_LCONTROL, 0x1D, false, 0, 0},
    {'A', 0x1E, false, 'a', 'A'}, {'S', 0x1F, false, 's', 'S'}, {'D', 0x20, false, 'd', 'D'},
    {'F', 0x21, false, 'f', 'F'}, {'G', 0x22, false, 'g', 'G'}, {'H', 0x23, false, 'h', 'H'},
    {'J', 0x24, false, 'j', 'J'}, {'K', 0x25, false, 'k', 'K'}, {'L', 0x26, false, 'l', 'L'},
    {VK_OEM_1, 0x27, false, ';', ':'}, {VK_OEM_7, 0x28, false, '\'', '"'}, {VK_OEM_3, 0x29, false, '`', '~'},
    {VK_SHIFT, 0x2A, false, 0, 0}, {VK_LSHIFT, 0x2A, false, 0, 0}, {VK_OEM_5, 0x2B, false, '\\', '|'},
    {'Z', 0x2C, false, 'z', 'Z'}, {'X', 0x2D, false, 'x', 'X'}, {'C', 0x2E, false, 'c', 'C'},
    {'V', 0x2F, false, 'v', 'V'}, {'B', 0x30, false, 'b', 'B'}, {'N', 0x31, false, 'n', 'N'},
    {'M', 0x32, false, 'm', 'M'}, {VK_OEM_COMMA, 0x33, false, ',', '<'}, {VK_OEM_PERIOD, 0x34, false, '.', '>'},
    {VK_OEM_2, 0x35, false, '/', '?'}, {VK_RSHIFT, 0x36, false, 0, 0}, {VK_MULTIPLY, 0x37, false, '*', '*'},
    {VK_MENU, 0x38, false, 0, 0}, {VK_LMENU, 0x38, false, 0, 0}, {VK_SPACE, 0x39, false, ' ', ' '},
    {VK_CAPITAL, 0x3A, false, 0, 0}, {VK_F1, 0x3B, false, 0, 0}, {VK_F1 + 1, 0x3C, false, 0, 0},
    {VK_F1 + 2, 0x3D, false, 0, 0}, {VK_F1 + 3, 0x3E, false, 0, 0}, {VK_F1 + 4, 0x3F, false, 0, 0},
    {VK_F1 + 5, 0x40, false, 0, 0}, {VK_F1 + 6, 0x41, false, 0, 0}, {VK_F1 + 7, 0x42, false, 0, 0},
    {VK_F1 + 8, 0x43, false, 0, 0}, {VK_F10, 0x44, false, 0, 0}, {VK_NUMLOCK, 0x45, false, 0, 0},
    {VK_SCROLL, 0x46, false, 0, 0}, {VK_HOME, 0x47, true, 0, 0}, {VK_UP, 0x48, true, 0, 0},
    {VK_PRIOR, 0x49, true, 0, 0}, {VK_SUBTRACT, 0x4A, false, '-', '-'}, {VK_LEFT, 0x4B, true, 0, 0},
    {VK_RIGHT, 0x4D, true, 0, 0}, {VK_ADD, 0x4E, false, '+', '+'}, {VK_END, 0x4F, true, 0, 0},
    {VK_DOWN, 0x50, true, 0, 0}, {VK_NEXT, 0x51, true, 0, 0}, {VK_INSERT, 0x52, true, 0, 0},
    {VK_DELETE, 0x53, true, 0, 0}, {VK_F1 + 10, 0x57, false, 0, 0}, {VK_F12, 0x58, false, 0, 0},
    {VK_RCONTROL, 0x1D, true, 0, 0}, {VK_RMENU, 0x38, true, 0, 0}, {VK_DIVIDE, 0x35, true, '/', '/'},
    {VK_LWIN, 0x5B, true, 0, 0}, {VK_RWIN, 0x5C, true, 0, 0}, {VK_APPS, 0x5D, true, 0, 0},
};

// Returns a pointer into the constant table, or null for a key it lacks, such as VK_PACKET.
const KeyRow* row_of_vk(UINT vk) {
  for (const KeyRow& row : us_keys)
    if (row.vk == vk) return &row;
  return nullptr;
}

// The key state as input arrives (the mouse messages' flags, GetAsyncKeyState) and as of
// the last input message retrieved (GetKeyState, the characters of a key).
bool down(BYTE vk) { return (layer().async_keys[vk] & 0x80) != 0; }
bool down_as_retrieved(BYTE vk) { return (layer().keys[vk] & 0x80) != 0; }

// The character a press gives on the US keyboard with the current modifiers, or 0.
char32_t us_char(BYTE vk) {
  const KeyRow* row = row_of_vk(vk);
  if (!row || !row->plain) return 0;
  // The state as retrieved is used here: if Shift goes up after the press but before the press is
  // read, the character is still the shifted one.
  bool shift = down_as_retrieved(VK_SHIFT), control = down_as_retrieved(VK_CONTROL),
       alt = down_as_retrieved(VK_MENU);
  bool letter = vk >= 'A' && vk <= 'Z';
  if (control) {
    if (alt) return 0;
    // Ctrl+C gives 'C' - 'A' + 1 = 3, whatever Shift and Caps Lock say.
    if (letter) return static_cast<char32_t>(vk - 'A' + 1);
    switch (vk) {
      case VK_OEM_4: return 27;
      case VK_OEM_5: return 28;
      case VK_OEM_6: return 29;
      case '6': return shift ? 30 : 0;
      case VK_OEM_MINUS: return shift ? 31 : 0;
      case VK_RETURN: return 10;
      case VK_BACK: return 127;
      case VK_SPACE: return ' ';
      case VK_ESCAPE: return 27;
      default: return 0;
    }
  }
  bool upper = shift;
  // Bit 0 is the Caps Lock toggle and affects letters only: with it on, A gives 'A', Shift+A gives
  // 'a' again, and the 1 key still gives '1'.
  if (letter && (layer().keys[VK_CAPITAL] & 1)) upper = !upper;
  return upper ? row->shifted : row->plain;
}

// Reads the arriving state, so mouse_button has to change async_keys first: a press then carries
// its own button's flag and a release no longer does.
WPARAM mouse_key_flags() {
  WPARAM flags = 0;
  if (down(VK_LBUTTON)) flags |= MK_LBUTTON;
  if (down(VK_RBUTTON)) flags |= MK_RBUTTON;
  if (down(VK_MBUTTON)) flags |= MK_MBUTTON;
  if (down(0x05)) flags |= MK_XBUTTON1;
  if (down(0x06)) flags |= MK_XBUTTON2;
  if (down(VK_SHIFT)) flags |= MK_SHIFT;
  if (down(VK_CONTROL)) flags |= MK_CONTROL;
  return flags;
}

void set_key(std::array<BYTE, 256>& keys, BYTE vk, bool is_down) {
  // Bit 7 means down and bit 0 is the toggle, which flips only on the way from up to down, so
  // auto-repeat leaves it alone. From 0x00 a press gives 0x81, a repeat keeps 0x81, the release
  // leaves 0x01 and the next press gives 0x80.
  if (is_down && !(keys[vk] & 0x80)) keys[vk] ^= 1;
  keys[vk] = static_cast<BYTE>(is_down ? (keys[vk] | 0x80) : (keys[vk] & 0x7F));
}

// The left and right modifier keys also move the generic one, which is what messages carry.
BYTE generic_key(BYTE vk) {
  switch (vk) {
    case VK_LSHIFT: case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL: case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU: case VK_RMENU: return VK_MENU;
    default: return vk;
  }
}

// The capture wins wherever the pointer is. Otherwise the window under the point counts only while
// its top-level is enabled, which keeps mouse input from the windows a modal one has disabled; 0
// means there is no target.
HWND mouse_target(POINT screen) {
  auto& state = layer();
  if (state.capture && window_of(state.capture)) return state.capture;
  HWND at = WindowFromPoint(screen);
  return at && IsWindowEnabled(GetAncestor(at, GA_ROOT)) ? at : 0;
}

// Whether the point lies on the menu bar of the window (with no capture held, which takes
// every mouse message as client input).
bool on_menu_bar(HWND hwnd, POINT screen) {
  const Window* w = window_of(hwnd);
  return w && !layer().capture && w->menu && in_menu_bar(*w, screen);
}

LPARAM client_lparam(HWND hwnd, POINT screen) {
  // With the capture held, the point can lie left of or above the window. Each coordinate is
  // packed into 16 bits, so -5 travels as 0xFFFB and GET_X_LPARAM reads it back as -5.
  ScreenToClient(hwnd, &screen);
  return MAKELPARAM(screen.x, screen.y);
}

// `ch` travels in the message's lPrivate, where TranslateMessage looks for it; 0 makes it fall
// back to the US table.
void queue(HWND hwnd, UINT message, WPARAM wp, LPARAM lp, DWORD ch = 0) {
  queue_input(MSG{hwnd, message, wp, lp, 0, {}, ch});
}

void end_tracking(bool send_leave) {
  auto& state = layer();
  if (send_leave && (state.tracking.dwFlags & TME_LEAVE) && window_of(state.tracking.hwndTrack))
    queue(state.tracking.hwndTrack, WM_MOUSELEAVE, 0, 0);
  state.tracking = {};
  state.hover_due = -1;
}

// The window that loses the focus hears first, and its procedure may move the focus again. The new
// one is told only if it still holds the focus by then.
void send_focus_change(HWND from, HWND to) {
  if (from && window_of(from)) SendMessage(from, WM_KILLFOCUS, to, 0);
  if (to && window_of(to) && layer().focus == to) SendMessage(to, WM_SETFOCUS, from, 0);
}

// The display is asked to focus the window unless it is the display that focused it. A
// disabled window takes no activation, as it takes no input: a modal window keeps it.
HWND activate(HWND top, WPARAM how, bool tell_display = true) {
  auto& state = layer();
  HWND old = state.active;
  // The previous window is returned on a refusal too, so the result does not tell whether the
  // activation happened.
  if (old == top || (top && !IsWindowEnabled(top))) return old;
  // Changed before the messages go out, so GetActiveWindow already gives the new window in both
  // handlers. A handler may destroy a window, hence the repeated window_of tests.
  state.active = top;
  if (old && window_of(old)) SendMessage(old, WM_ACTIVATE, WA_INACTIVE, top);
  if (top && window_of(top)) {
    SendMessage(top, WM_ACTIVATE, how, old);
    if (tell_display && window_of(top)) current_display().focus_window(top);
  }
  return old;
}

// The window that keeps the activation while the display focuses a disabled top-level: the
// active window when it can take input, else the topmost one that can (a modal window).
HWND holder_for(HWND disabled) {
  auto can_hold = [disabled](HWND w) {
    return w != disabled && window_of(w) && IsWindowEnabled(w) && IsWindowVisible(w) &&
           !(GetWindowLongPtr(w, GWL_EXSTYLE) & WS_EX_NOACTIVATE);
  };
  auto& state = layer();
  if (can_hold(state.active)) return state.active;
  for (auto it = state.top_levels.rbegin(); it != state.top_levels.rend(); ++it)
    if (can_hold(*it)) return *it;
  return 0;
}

// A disabled window takes no activation and no close request, as it takes no input: the
// display's focus goes back to the window that holds it.
void give_focus_back(HWND disabled) {
  HWND holder = holder_for(disabled);
  if (!holder) return;
  // activate does nothing for the window that is already active, so the display has to be asked
  // directly in that case.
  if (holder == layer().active)
    current_display().focus_window(holder);
  else
    activate(holder, WA_ACTIVE);
}

}  // namespace

// Clears what the input state holds of the window or of its descendants, so that later input is
// not aimed at a dead handle. No focus, capture or leave message is sent for it.
void forget_window_input(HWND id) {
  auto& state = layer();
  auto within = [id](HWND w) { return w && (w == id || IsChild(id, w)); };
  if (within(state.focus)) state.focus = 0;
  if (within(state.capture)) state.capture = 0;
  if (within(state.hover)) state.hover = 0;
  if (within(state.unread_press)) state.unread_press = 0;
  if (within(state.tracking.hwndTrack)) end_tracking(false);
  if (within(state.active)) state.active = 0;
  if (within(state.last_click.hwnd)) state.last_click = {};
  scroll_bar::forget_window(id);
}

// Has to run once for each retrieved message, in queue order: a second run for the same
// WM_IME_COMPOSITION would take the text that belongs to the next one.
void apply_input_state(const MSG& m) {
  auto& keys = layer().keys;
  const bool press = m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONDBLCLK || m.message == WM_RBUTTONDOWN ||
                     m.message == WM_RBUTTONDBLCLK || m.message == WM_MBUTTONDOWN || m.message == WM_MBUTTONDBLCLK ||
                     m.message == WM_XBUTTONDOWN || m.message == WM_XBUTTONDBLCLK;
  // Once the press is read, mouse_button stops sending a release outside the program's windows to
  // it.
  if (press && layer().unread_press == m.hwnd) layer().unread_press = 0;
  switch (m.message) {
    case WM_KEYDOWN: case WM_SYSKEYDOWN: case WM_KEYUP: case WM_SYSKEYUP: {
      bool is_down = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
      BYTE vk = static_cast<BYTE>(m.wParam & 0xFF);
      set_key(keys, vk, is_down);
      bool right = (m.lParam >> 24) & 1;
      // Messages carry the generic key, so the side comes from lParam: scan code 0x36 is the right
      // Shift, while Ctrl and Alt are told apart by the extended bit, 24.
      if (vk == VK_SHIFT) set_key(keys, ((m.lParam >> 16) & 0xFF) == 0x36 ? VK_RSHIFT : VK_LSHIFT, is_down);
      if (vk == VK_CONTROL) set_key(keys, right ? VK_RCONTROL : VK_LCONTROL, is_down);
      if (vk == VK_MENU) set_key(keys, right ? VK_RMENU : VK_LMENU, is_down);
      break;
    }
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_NCLBUTTONDOWN: set_key(keys, VK_LBUTTON, true); break;
    case WM_LBUTTONUP: set_key(keys, VK_LBUTTON, false); break;
    case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK: set_key(keys, VK_RBUTTON, true); break;
    case WM_RBUTTONUP: set_key(keys, VK_RBUTTON, false); break;
    case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK: set_key(keys, VK_MBUTTON, true); break;
    case WM_MBUTTONUP: set_key(keys, VK_MBUTTON, false); break;
    case WM_IME_COMPOSITION: {
      auto& state = layer();
      if (!state.compositions.empty()) {
        state.composition = std::move(state.compositions.front());
        state.compositions.pop_front();
      }
      break;
    }
    default: break;
  }
}

// A message queued before the capture was taken still names the window that was under the pointer.
// It is redirected here, with its client coordinates worked out anew from the screen point in
// `pt`. Wheel messages stay as they are; their lParam holds screen coordinates.
void aim_at_capture(MSG& m) {
  const HWND capture = layer().capture;
  const bool client_mouse = m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST && m.message != WM_MOUSEWHEEL &&
                            m.message != WM_MOUSEHWHEEL;
  if (!client_mouse || !capture || m.hwnd == capture || !window_of(capture)) return;
  m.hwnd = capture;
  m.lParam = client_lparam(capture, m.pt);
}

void check_hover(int64_t now) {
  auto& state = layer();
  if (state.hover_due < 0 || now < state.hover_due) return;
  HWND target = state.tracking.hwndTrack;
  POINT p = state.mouse;
  if (window_of(target)) queue(target, WM_MOUSEHOVER, mouse_key_flags(), client_lparam(target, p));
  // Hover is reported once; leave tracking goes on.
  state.tracking.dwFlags &= ~TME_HOVER;
  state.hover_due = -1;
  if (!state.tracking.dwFlags) state.tracking = {};
}

HWND SetFocus(HWND hwnd) {
  auto& state = layer();
  // The window and its top-level must both be enabled. A refusal returns 0, as does a change from
  // no focus at all; passing 0 takes the focus from whatever window has it.
  if (hwnd && (!window_of(hwnd) || !IsWindowEnabled(hwnd) || !IsWindowEnabled(GetAncestor(hwnd, GA_ROOT)))) return 0;
  HWND old = state.focus;
  if (old == hwnd) return old;
  if (hwnd) {
    HWND top = GetAncestor(hwnd, GA_ROOT);
    if (top != state.active) activate(top, WA_ACTIVE);  // which may move the focus itself
  }
  // Read again because a WM_ACTIVATE handler may have moved the focus, perhaps to this very
  // window. WM_KILLFOCUS must go to the present holder, while the caller still gets the one from
  // the start.
  HWND before = state.focus;
  if (before == hwnd) return old;
  state.focus = hwnd;
  send_focus_change(before, hwnd);
  return old;
}

HWND GetFocus() { return layer().focus; }

HWND SetActiveWindow(HWND hwnd) {
  if (hwnd && !window_of(hwnd)) return 0;
  HWND top = hwnd ? GetAncestor(hwnd, GA_ROOT) : 0;
  return activate(top, WA_ACTIVE);
}

HWND GetActiveWindow() { return layer().active; }
HWND GetForegroundWindow() { return layer().active; }
BOOL SetForegroundWindow(HWND hwnd) { return window_of(hwnd) ? (SetActiveWindow(hwnd), 1) : 0; }

HWND SetCapture(HWND hwnd) {
  auto& state = layer();
  if (!window_of(hwnd)) return 0;
  HWND old = state.capture;
  // Stored before WM_CAPTURECHANGED is sent, so GetCapture in the old window's handler already
  // gives the new holder.
  state.capture = hwnd;
  if (old && old != hwnd && window_of(old)) SendMessage(old, WM_CAPTURECHANGED, 0, hwnd);
  return old;
}

BOOL ReleaseCapture() {
  auto& state = layer();
  HWND old = state.capture;
  state.capture = 0;
  if (old && window_of(old)) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
  return 1;
}

HWND GetCapture() { return layer().capture; }

BOOL TrackMouseEvent(TRACKMOUSEEVENT* t) {
  auto& state = layer();
  if (!t) return 0;
  if (t->dwFlags & TME_CANCEL) {
    if (state.tracking.hwndTrack == t->hwndTrack) {
      // Only the kinds named in the request stop: cancelling hover leaves a leave request
      // standing.
      state.tracking.dwFlags &= ~(t->dwFlags & (TME_HOVER | TME_LEAVE));
      if (!(state.tracking.dwFlags & TME_HOVER)) state.hover_due = -1;
    }
    return 1;
  }
  if (!window_of(t->hwndTrack)) return 0;
  // Leave is reported at once when the pointer is already elsewhere.
  if (state.hover != t->hwndTrack) {
    if (t->dwFlags & TME_LEAVE) queue(t->hwndTrack, WM_MOUSELEAVE, 0, 0);
    return 1;
  }
  // One window is tracked at a time, and a request for another replaces it without a
  // WM_MOUSELEAVE. For the same window the flags add up, so asking for hover after leave keeps
  // both.
  if (state.tracking.hwndTrack != t->hwndTrack) state.tracking = {};
  state.tracking.hwndTrack = t->hwndTrack;
  state.tracking.dwFlags |= t->dwFlags & (TME_HOVER | TME_LEAVE);
  if (t->dwFlags & TME_HOVER) {
    DWORD time = t->dwHoverTime == HOVER_DEFAULT ? hover_default_time : t->dwHoverTime;
    state.tracking.dwHoverTime = time;
    state.hover_due = clock_now() + time;
    state.hover_origin = state.mouse;
  }
  return 1;
}

BOOL GetCursorPos(POINT* p) {
  if (!p) return 0;
  *p = layer().mouse;
  return 1;
}

SHORT GetKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  BYTE k = layer().keys[static_cast<size_t>(vk)];
  // Bit 15 makes the result negative while the key is down, and bit 0 is the toggle: a held key
  // with its toggle set gives 0x8001.
  return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 1));
}

SHORT GetAsyncKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  return static_cast<SHORT>((layer().async_keys[static_cast<size_t>(vk)] & 0x80) ? 0x8000 : 0);
}

// Extended rows are passed over when mapping from a scan code: 0x35 gives VK_OEM_2 rather than
// VK_DIVIDE, and 0x4B gives 0. Scan code 0x36 gives VK_SHIFT, or VK_RSHIFT with the _EX mapping.
UINT MapVirtualKey(UINT code, UINT map_type) {
  switch (map_type) {
    case MAPVK_VK_TO_VSC: {
      const KeyRow* row = row_of_vk(code);
      return row ? row->scan : 0;
    }
    case MAPVK_VSC_TO_VK:
    case MAPVK_VSC_TO_VK_EX:
      // The extended mapping tells the left and right modifier keys apart, so it skips the
      // generic rows that share their scan codes.
      for (const KeyRow& row : us_keys)
        if (row.scan == code && !row.extended &&
            !(map_type == MAPVK_VSC_TO_VK_EX && (row.vk == VK_SHIFT || row.vk == VK_CONTROL || row.vk == VK_MENU)))
          return map_type == MAPVK_VSC_TO_VK_EX ? row.vk : generic_key(row.vk);
      return 0;
    case MAPVK_VK_TO_CHAR: {
      const KeyRow* row = row_of_vk(code);
      if (!row || !row->plain) return 0;
      return code >= 'A' && code <= 'Z' ? code : row->plain;
    }
    default: return 0;
  }
}

SHORT VkKeyScan(char16_t ch) {
  for (const KeyRow& row : us_keys) {
    if (generic_key(row.vk) != row.vk || row.vk == VK_MULTIPLY || row.vk == VK_SUBTRACT || row.vk == VK_ADD ||
        row.vk == VK_DIVIDE)
      continue;
    if (row.plain == ch) return static_cast<SHORT>(row.vk);
    if (row.shifted == ch) return static_cast<SHORT>(0x100 | row.vk);
  }
  // The high byte holds the modifiers, 1 for Shift and 2 for Ctrl: '!' gives 0x131 and character 3
  // gives 0x243, Ctrl+C. The table is searched first, so 13 gives VK_RETURN and not Ctrl+M.
  if (ch >= 1 && ch <= 26) return static_cast<SHORT>(0x200 | ('A' + ch - 1));
  return -1;
}

UINT GetDoubleClickTime() { return 500; }

std::u16string GetCompositionString() { return layer().composition; }

BOOL TranslateMessage(const MSG* m) {
  if (!m || (m->message != WM_KEYDOWN && m->message != WM_SYSKEYDOWN)) return 0;
  // The display's own character comes first. `no_character` is just above 0x10FFFF, so it avoids
  // the US table and then fails the range test, and the press gives no WM_CHAR.
  char32_t ch = m->lPrivate ? m->lPrivate : us_char(static_cast<BYTE>(m->wParam & 0xFF));
  if (!ch || ch > 0x10FFFF) return 0;
  UINT message = m->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  if (ch >= 0x10000) {
    // Characters beyond 16 bits go out as a surrogate pair, high half first: for U+1F600, v is
    // 0xF600, which gives 0xD83D and 0xDE00.
    char32_t v = ch - 0x10000;
    PostMessage(m->hwnd, message, 0xD800 + (v >> 10), m->lParam);
    PostMessage(m->hwnd, message, 0xDC00 + (v & 0x3FF), m->lParam);
  } else {
    PostMessage(m->hwnd, message, ch, m->lParam);
  }
  return 1;
}

namespace input {

void mouse_move(POINT screen) {
  auto& state = layer();
  // mouse_button and mouse_wheel call this first, and with an unchanged position it queues
  // nothing.
  if (screen == state.mouse) return;
  state.mouse = screen;
  HWND target = mouse_target(screen);
  if (state.tracking.hwndTrack && state.tracking.hwndTrack != target) end_tracking(true);
  // A drift of up to 2 pixels on each axis does not disturb the wait for a hover; going further
  // starts the full time again from the new point.
  if (state.hover_due >= 0 &&
      (std::abs(screen.x - state.hover_origin.x) > 2 || std::abs(screen.y - state.hover_origin.y) > 2)) {
    state.hover_due = clock_now() + state.tracking.dwHoverTime;
    state.hover_origin = screen;
  }
  state.hover = target;
  if (target && on_menu_bar(target, screen))
    queue(target, WM_NCMOUSEMOVE, HTMENU, MAKELPARAM(screen.x, screen.y));
  else if (target)
    queue(target, WM_MOUSEMOVE, mouse_key_flags(), client_lparam(target, screen));
}

void mouse_button(Button button, bool is_down, POINT screen) {
  static constexpr BYTE vks[] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, 0x05, 0x06};
  static constexpr UINT downs[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN, WM_XBUTTONDOWN, WM_XBUTTONDOWN};
  auto& state = layer();
  mouse_move(screen);
  // Done after the move, whose message still carries the buttons as they were, and before
  // mouse_key_flags reads the new state for this one.
  set_key(state.async_keys, vks[button], is_down);
  HWND target = mouse_target(screen);
  // A release over no window of the program, while its press waits in the queue (so that
  // no window holds the capture for it yet), goes to the window of the press, as the
  // display's own grab of a pressed pointer gives it.
  if (!target && !is_down && window_of(state.unread_press)) target = state.unread_press;
  if (!target) return;
  if (!is_down && on_menu_bar(target, screen)) return;
  // For each button the release is the press message plus 1 and the double click plus 2: 0x201,
  // 0x202 and 0x203 for the left one.
  UINT message = downs[button] + (is_down ? 0 : 1);
  WPARAM wp = mouse_key_flags();
  if (button >= x1) wp |= static_cast<WPARAM>(button == x1 ? 1 : 2) << 16;
  if (is_down) {
    HWND top = GetAncestor(target, GA_ROOT);
    if (top != state.active && !(GetWindowLongPtr(top, GWL_EXSTYLE) & WS_EX_NOACTIVATE)) activate(top, WA_CLICKACTIVE);
    // activate sends messages, and a handler may have destroyed the target.
    if (!window_of(target)) return;
    if (on_menu_bar(target, screen)) {
      if (button == left) queue(target, WM_NCLBUTTONDOWN, HTMENU, MAKELPARAM(screen.x, screen.y));
      return;
    }
    auto& last = state.last_click;
    // A left press on the window's own scroll bar is the bar's (its non-client area).
    if (button == left && !state.capture)
      if (int bar = scroll_bar::own_bar_at(target, screen); bar != HTNOWHERE) {
        last = {};
        queue(target, WM_NCLBUTTONDOWN, static_cast<WPARAM>(bar), MAKELPARAM(screen.x, screen.y));
        return;
      }
    state.unread_press = target;
    Window* w = window_of(target);
    int64_t now = clock_now();
    bool dbl = (w->cls->info.style & CS_DBLCLKS) && last.hwnd == target && last.button == button &&
               now - last.time <= GetDoubleClickTime() && std::abs(screen.x - last.pt.x) <= 2 &&
               std::abs(screen.y - last.pt.y) <= 2;
    if (dbl) {
      message = downs[button] + 2;
      // Forgetting the click makes a third quick press start a new pair instead of giving a second
      // double click.
      last = {};
    } else {
      last = {target, button, now, screen};
    }
  }
  queue(target, message, wp, client_lparam(target, screen));
}

void mouse_wheel(int delta, bool horizontal, POINT screen) {
  mouse_move(screen);
  HWND target = mouse_target(screen);
  if (!target) return;
  // The cast through WORD keeps a negative delta within the high half: -120 becomes 0xFF88, so
  // wParam is 0xFF880000 plus the flags.
  WPARAM wp = mouse_key_flags() | (static_cast<WPARAM>(static_cast<WORD>(static_cast<SHORT>(delta))) << 16);
  queue(target, horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL, wp, MAKELPARAM(screen.x, screen.y));
}

void key(BYTE vk, bool is_down, char32_t ch, UINT scan, bool extended) {
  auto& state = layer();
  BYTE generic = generic_key(vk);
  // Read before the state changes, because bit 30 of a press says whether the key was down
  // already, as in an auto-repeat.
  bool was_down = down(generic);
  set_key(state.async_keys, vk, is_down);
  if (generic != vk) set_key(state.async_keys, generic, is_down);
  if (const KeyRow* row = row_of_vk(vk); row && !scan) {
    scan = row->scan;
    extended = extended || row->extended;
  }
  // async_keys is up to date by now, so a swallowed release still lifts the key there. The flag is
  // used up, and the next release passes as usual.
  if (!is_down && std::exchange(state.swallowed[generic], false)) return;
  bool alt = down(VK_MENU);
  HWND target = state.focus ? state.focus : state.active;
  if (!target) return;
  // Alt (without Ctrl) and F10 make system keys, as does any key while no window has the focus.
  bool system = (alt && !down(VK_CONTROL)) || generic == VK_F10 || generic == VK_MENU || !state.focus;
  UINT message = is_down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  // The low word is the repeat count, 1. A first press of A, scan code 0x1E, gives 0x001E0001 and
  // its release 0xC01E0001, where bits 30 and 31 say that the key was down and is going up.
  uint64_t lp = 1 | (static_cast<uint64_t>(scan & 0xFF) << 16) | (extended ? 1ull << 24 : 0) |
                (alt ? 1ull << 29 : 0) | ((is_down ? was_down : true) ? 1ull << 30 : 0) | (is_down ? 0 : 1ull << 31);
  queue(target, message, generic, static_cast<LPARAM>(lp), static_cast<DWORD>(is_down ? ch : 0));
}

void text(std::u32string_view chars) {
  auto& state = layer();
  HWND target = state.focus;
  if (!target) return;
  for (char32_t c : chars) {
    queue(target, WM_KEYDOWN, VK_PACKET, 1, static_cast<DWORD>(c));
    queue(target, WM_KEYUP, VK_PACKET, static_cast<LPARAM>(1 | 3ull << 30), 0);
  }
}

void display_focus(HWND top) {
  if (top && !window_of(top)) top = 0;
  if (!top)
    activate(0, WA_INACTIVE);
  else if (IsWindowEnabled(top))
    activate(top, WA_ACTIVE, false);
  else
    give_focus_back(top);
}

void close_request(HWND top) {
  if (!window_of(top)) return;
  if (IsWindowEnabled(top))
    PostMessage(top, WM_CLOSE, 0, 0);
  else
    give_focus_back(top);
}

void window_lost(HWND top) {
  Window* w = window_of(top);
  if (!w) return;
  w->lost = true;
  PostMessage(top, WM_CLOSE, 0, 0);
}

// `vk` must be the generic key, such as VK_SHIFT and not VK_LSHIFT, since queued messages and the
// `swallowed` flags go by it.
void swallow_release(BYTE vk) {
  auto& state = layer();
  auto release = std::find_if(state.input.begin(), state.input.end(), [vk](const MSG& m) {
    return (m.message == WM_KEYUP || m.message == WM_SYSKEYUP) && (m.wParam & 0xFF) == vk;
  });
  if (release != state.input.end())
    state.input.erase(release);
  else
    state.swallowed[vk] = true;
}

void composition(std::u16string_view text) {
  auto& state = layer();
  HWND target = state.focus;
  if (!target) return;
  if (text.empty()) {
    if (state.composing) queue(target, WM_IME_ENDCOMPOSITION, 0, 0);
    state.composing = false;
    return;
  }
  if (!state.composing) queue(target, WM_IME_STARTCOMPOSITION, 0, 0);
  state.composing = true;
  // One text is pushed for each WM_IME_COMPOSITION and none for the start and end messages;
  // apply_input_state relies on this to pair them.
  state.compositions.emplace_back(text);
  queue(target, WM_IME_COMPOSITION, 0, 0);
}

}  // namespace input
}  // namespace zel::display
