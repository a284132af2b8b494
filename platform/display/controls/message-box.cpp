#include "platform/display/controls/message-box.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/display/compositor.h"
#include "platform/display/controls/controls.h"
#include "platform/display/controls/theme.h"
#include "platform/display/display.h"
#include "platform/display/input.h"
#include "platform/display/message-loop.h"
#include "platform/display/system.h"
#include "platform/display/text.h"
#include "platform/display/window.h"

namespace zel::display {
namespace {

constexpr char16_t box_class[] = u"#32770";

struct BoxState {
  int answer = 0;
  bool error_icon = false;
  std::u16string text;  // the window's own text is the caption
  RECT text_box;
};

// The box's measures at a DPI.
struct Metrics {
  explicit Metrics(UINT dpi) : scale(dpi / 96.0) {}
  LONG px(double logical) const { return static_cast<LONG>(std::lround(logical * scale)); }
  double scale;
};

void draw_error_icon(HDC dc, const RECT& r) {
  const double cx = r.left + r.width() / 2.0, cy = r.top + r.height() / 2.0, radius = r.width() / 2.0;
  cairo_save(dc);
  cairo_arc(dc, cx, cy, radius, 0, 2 * M_PI);
  cairo_set_source_rgb(dc, 0.78, 0.11, 0.11);
  cairo_fill(dc);
  const double arm = radius * 0.4;
  cairo_set_line_width(dc, std::max(2.0, radius / 5));
  cairo_set_line_cap(dc, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(dc, cx - arm, cy - arm);
  cairo_line_to(dc, cx + arm, cy + arm);
  cairo_move_to(dc, cx + arm, cy - arm);
  cairo_line_to(dc, cx - arm, cy + arm);
  cairo_set_source_rgb(dc, 1, 1, 1);
  cairo_stroke(dc);
  cairo_restore(dc);
}

LRESULT box_proc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      if (!dc) return 0;
      const BoxState& s = controls::state<BoxState>(w);
      RECT client;
      GetClientRect(w, &client);
      FillRect(dc, &client, CreateSolidBrush(controls::theme_colour(controls::Part::face)));
      const Metrics m(GetDpiForWindow(w));
      if (s.error_icon) draw_error_icon(dc, {m.px(12), m.px(12), m.px(44), m.px(44)});
      set_source_colour(dc, controls::theme_colour(controls::Part::text));
      RECT text = s.text_box;
      DrawText(dc, s.text, &text, DT_WORDBREAK | DT_EXPANDTABS, GetStockFont());
      EndPaint(w, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK && HIWORD(wp) == BN_CLICKED) controls::state<BoxState>(w).answer = IDOK;
      return 0;
    case WM_CLOSE: controls::state<BoxState>(w).answer = IDOK; return 0;
    default: return DefWindowProc(w, message, wp, lp);
  }
}

}  // namespace

int MessageBox(HWND owner, std::u16string_view text, std::u16string_view caption, UINT type) {
  // Only OK is offered: whatever closes the box gives IDOK, Escape included.
  if (current_display().scripted_dialogs()) {
    const auto answer = dialog_answers::take();
    return answer && answer->kind == dialog_answers::Answer::Kind::button ? answer->button : IDOK;
  }
  if (!GetClassInfoEx(box_class, nullptr)) {
    WNDCLASSEX cls;
    cls.lpfnWndProc = box_proc;
    cls.hCursor = LoadCursor(IDC_ARROW);
    cls.lpszClassName = box_class;
    RegisterClassEx(cls);
  }
  MONITORINFO monitor;
  const HMONITOR on = owner ? MonitorFromWindow(owner, MONITOR_DEFAULTTOPRIMARY)
                            : MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
  GetMonitorInfo(on, &monitor);
  UINT dpi_x = 96, dpi_y = 96;
  GetDpiForMonitor(on, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y);
  const Metrics m(dpi_x);
  const bool icon = type & MB_ICONERROR;
  const LONG margin = m.px(12), text_left = icon ? m.px(56) : margin;
  RECT text_box{0, 0, m.px(400), 0};
  DrawText(nullptr, text, &text_box, DT_WORDBREAK | DT_EXPANDTABS | DT_CALCRECT, GetStockFont());
  const LONG button_width = m.px(75), button_height = m.px(23);
  const LONG content_height = std::max(text_box.height(), icon ? m.px(32) : 0);
  const LONG width = std::max(text_left + text_box.width() + margin, button_width + 2 * margin);
  const LONG height = margin + content_height + margin + button_height + margin;
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU, ex_style = WS_EX_DLGMODALFRAME | WS_EX_TOPMOST;
  RECT outer{0, 0, width, height};
  AdjustWindowRectExForDpi(&outer, style, 0, ex_style, dpi_x);
  const RECT& area = monitor.rcWork;
  const LONG x = area.left + (area.width() - outer.width()) / 2, y = area.top + (area.height() - outer.height()) / 3;
  const HWND box = CreateWindowEx(ex_style, box_class, caption, style, x, y, outer.width(), outer.height(),
                                  owner, 0, nullptr);
  if (!box) return 0;
  BoxState& s = controls::state<BoxState>(box);
  s.error_icon = icon;
  const LONG text_top = margin + (content_height - text_box.height()) / 2;
  s.text_box = {text_left, text_top, text_left + text_box.width(), text_top + text_box.height()};
  s.text = std::u16string(text);
  const HWND ok = CreateWindowEx(0, u"BUTTON", u"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                                 (width - button_width) / 2, height - margin - button_height, button_width,
                                 button_height, box, IDOK, nullptr);

  // The program's other top-levels wait for the box.
  std::vector<HWND> disabled;
  for (HWND top : ChildWindows(0))
    if (top != box && IsWindowVisible(top) && IsWindowEnabled(top)) {
      EnableWindow(top, 0);
      disabled.push_back(top);
    }
  ShowWindow(box, SW_SHOW);
  SetForegroundWindow(box);
  SetFocus(ok);
  UpdateWindow(box);

  int answer = 0;
  MSG msg;
  while (!answer) {
    const BOOL got = GetMessage(&msg, 0, 0, 0);
    if (got <= 0) {
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop outside
      answer = IDOK;
      break;
    }
    const bool ours = msg.hwnd == box || IsChild(box, msg.hwnd);
    const bool input = (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) ||
                       (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST);
    if (input && !ours) continue;
    if (ours && msg.message == WM_KEYDOWN && (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE)) {
      answer = IDOK;
      break;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
    if (!IsWindow(box)) answer = IDOK;
    else answer = controls::state<BoxState>(box).answer;
  }
  for (HWND top : disabled)
    if (IsWindow(top)) EnableWindow(top, 1);
  if (IsWindow(box)) DestroyWindow(box);
  return answer;
}

}  // namespace zel::display
