/*
 * Supplies the pieces of a modal window: placing and creating it, finding the next control for
 * Tab, and a nested message loop that holds back input to the rest of the program. Creation leaves
 * the window hidden; run_modal disables the given windows, shows it and pumps messages until the
 * caller's condition holds, the window is gone or the loop is told to quit, then enables them
 * again. Destroying the window is left to the caller.
 */
#include "platform/display/controls/modal.h"

#include <algorithm>

#include "platform/display/input.h"
#include "platform/display/message-loop.h"
#include "platform/display/system.h"
#include "platform/display/window.h"

namespace zel::display::controls {
namespace {

// The window itself, its children, and the pop-ups its controls own (a dropped list).
bool belongs_to(HWND window, HWND w) {
  for (; w; w = GetParent(w))
    if (w == window) return true;
  return false;
}

}  // namespace

HMONITOR modal_monitor(HWND owner) {
  return owner ? MonitorFromWindow(owner, MONITOR_DEFAULTTOPRIMARY) : MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
}

UINT modal_dpi(HWND owner) {
  UINT dpi_x = USER_DEFAULT_SCREEN_DPI, dpi_y = USER_DEFAULT_SCREEN_DPI;
  GetDpiForMonitor(modal_monitor(owner), MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y);
  return dpi_x;
}

void register_modal_class(std::u16string_view name, WNDPROC procedure) {
  // The first registration of a name stays, whatever procedure a later call brings.
  if (GetClassInfoEx(name, nullptr)) return;
  WNDCLASSEX cls;
  cls.lpfnWndProc = procedure;
  cls.hCursor = LoadCursor(IDC_ARROW);
  cls.lpszClassName = std::u16string(name);
  RegisterClassEx(cls);
}

HWND create_modal(std::u16string_view class_name, std::u16string_view caption, HWND owner, LONG width, LONG height) {
  const HMONITOR on = modal_monitor(owner);
  MONITORINFO monitor;
  GetMonitorInfo(on, &monitor);
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU, ex_style = WS_EX_DLGMODALFRAME | WS_EX_TOPMOST;
  RECT outer{0, 0, width, height};
  // `width` and `height` are the client area, which this grows by the frame. A third of the spare
  // height then goes above: a work area 1000 high and a window of 400 leave 200 above and 400
  // below.
  AdjustWindowRectExForDpi(&outer, style, 0, ex_style, modal_dpi(owner));
  const RECT& area = monitor.rcWork;
  const LONG x = area.left + (area.width() - outer.width()) / 2, y = area.top + (area.height() - outer.height()) / 3;
  return CreateWindowEx(ex_style, class_name, caption, style, x, y, outer.width(), outer.height(), owner, 0, nullptr);
}

HWND next_tab_stop(HWND window, HWND from, bool back) {
  // The focus may be in a part of a control (a combo box's field): the control counts.
  while (from && GetParent(from) != window) from = GetParent(from);
  std::vector<HWND> stops;
  for (HWND child : ChildWindows(window))
    if ((GetWindowLongPtr(child, GWL_STYLE) & WS_TABSTOP) && IsWindowVisible(child) && IsWindowEnabled(child))
      stops.push_back(child);
  if (stops.empty()) return 0;
  const auto at = std::find(stops.begin(), stops.end(), from);
  // A focus outside the window has climbed to 0 by now, so it is not found and Tab starts at an
  // end.
  if (at == stops.end()) return back ? stops.back() : stops.front();
  const size_t i = static_cast<size_t>(at - stops.begin()), n = stops.size();
  // Adding n keeps the step back from going below zero in unsigned arithmetic: with 3 stops, from
  // 0 it gives (0 + 3 - 1) % 3 = 2.
  return stops[back ? (i + n - 1) % n : (i + 1) % n];
}

void run_modal(HWND window, const std::vector<HWND>& disabled, HWND focus, const std::function<bool(const MSG&)>& key,
               const std::function<bool()>& done) {
  std::vector<HWND> turned_off;
  for (HWND w : disabled)
    if (w != window && IsWindowEnabled(w)) {
      EnableWindow(w, 0);
      // Only windows that were enabled are noted, so one already disabled, say by an outer modal
      // window, stays so at the end.
      turned_off.push_back(w);
    }
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  if (focus) SetFocus(focus);
  UpdateWindow(window);
  MSG msg;
  while (IsWindow(window) && !done()) {
    const BOOL got = GetMessage(&msg, 0, 0, 0);
    if (got <= 0) {
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop outside
      break;
    }
    const bool ours = belongs_to(window, msg.hwnd);
    const bool input = (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) ||
                       (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST);
    // Input for other windows is dropped, while their paints and other messages still go through.
    if (input && !ours) continue;
    // Asked before TranslateMessage, so a key the caller takes produces no character message
    // either.
    if (ours && msg.message == WM_KEYDOWN && key(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  for (HWND w : turned_off)
    if (IsWindow(w)) EnableWindow(w, 1);
}

}  // namespace zel::display::controls
