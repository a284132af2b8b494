/*
 * Shows a text with an OK button in its own window and waits in a nested message loop until it is
 * answered. The layout is worked out first from the measured text, then the window and its button
 * are made, and run_modal pumps messages. The window procedure records an answer in the window's
 * state, while Return and Escape set a local flag; either one ends the loop. A display with
 * scripted dialogs skips all of this and replies from a queue.
 */
#include "platform/display/controls/message-box.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/display/compositor.h"
#include "platform/display/controls/controls.h"
#include "platform/display/controls/modal.h"
#include "platform/display/controls/theme.h"
#include "platform/display/display.h"
#include "platform/display/input.h"
#include "platform/display/message-loop.h"
#include "platform/display/system.h"
#include "platform/display/text.h"
#include "platform/display/window.h"

namespace zel::display {
namespace {

using controls::create_modal;
using controls::modal_dpi;
using controls::run_modal;
using controls::Scale;

constexpr char16_t box_class[] = u"#32770";

struct BoxState {
  int answer = 0;
  bool error_icon = false;
  std::u16string text;  // the window's own text is the caption
  RECT text_box;
};

void draw_error_icon(HDC dc, const RECT& r) {
  const double cx = r.left + r.width() / 2.0, cy = r.top + r.height() / 2.0, radius = r.width() / 2.0;
  cairo_save(dc);
  cairo_arc(dc, cx, cy, radius, 0, 2 * M_PI);
  cairo_set_source_rgb(dc, 0.78, 0.11, 0.11);
  cairo_fill(dc);
  const double arm = radius * 0.4;
  // At 32 pixels across the radius is 16, so the cross reaches 6.4 each way from the centre and is
  // 3.2 thick.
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
      const Scale m(GetDpiForWindow(w));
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
    // Recording the answer, instead of letting DefWindowProc destroy the window, leaves the
    // destruction to MessageBox.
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
  controls::register_modal_class(box_class, box_proc);
  const Scale m(modal_dpi(owner));
  const bool icon = type & MB_ICONERROR;
  const LONG margin = m.px(12), text_left = icon ? m.px(56) : margin;
  RECT text_box{0, 0, m.px(400), 0};
  // DT_CALCRECT only measures: the text wraps at the scaled width of 400 and text_box takes the
  // size it needs. WM_PAINT must use the same font and wrapping flags, or lines would break
  // elsewhere than measured.
  DrawText(nullptr, text, &text_box, DT_WORDBREAK | DT_EXPANDTABS | DT_CALCRECT, GetStockFont());
  const LONG button_width = m.px(75), button_height = m.px(23);
  const LONG content_height = std::max(text_box.height(), icon ? m.px(32) : 0);
  // At a scale of 1, with no icon and a text of 60 by 16, the width is max(12 + 60 + 12, 75 + 24)
  // = 99 and the height 12 + 16 + 12 + 23 + 12 = 75. With an icon the content is at least 32 high,
  // and a lower text is centred beside it.
  const LONG width = std::max(text_left + text_box.width() + margin, button_width + 2 * margin);
  const LONG height = margin + content_height + margin + button_height + margin;
  const HWND box = create_modal(box_class, caption, owner, width, height);
  if (!box) return 0;
  BoxState& s = controls::state<BoxState>(box);
  // The window is still hidden, so its state can be filled in before the first paint.
  s.error_icon = icon;
  const LONG text_top = margin + (content_height - text_box.height()) / 2;
  s.text_box = {text_left, text_top, text_left + text_box.width(), text_top + text_box.height()};
  s.text = std::u16string(text);
  const HWND ok = CreateWindowEx(0, u"BUTTON", u"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                                 (width - button_width) / 2, height - margin - button_height, button_width,
                                 button_height, box, IDOK, nullptr);

  // The program's other top-levels wait for the box; Return and Escape close it as OK does.
  std::vector<HWND> others;
  for (HWND top : ChildWindows(0))
    if (IsWindowVisible(top)) others.push_back(top);
  bool closed = false;
  run_modal(
      box, others, ok,
      [&closed](const MSG& msg) {
        // A key taken here is not dispatched, so the OK button does not act on it as well; other
        // keys go on to the focused button.
        closed = msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE;
        return closed;
      },
      [&closed, box] { return closed || controls::state<BoxState>(box).answer; });
  // run_modal has enabled the other windows again by now, so they can take over when the box goes.
  if (IsWindow(box)) DestroyWindow(box);
  // Closed by the box's own button, by Return or Escape, or by the loop's end.
  return IDOK;
}

}  // namespace zel::display
