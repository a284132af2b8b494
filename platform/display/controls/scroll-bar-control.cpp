/*
 * Hands a SCROLLBAR window's painting and mouse presses to the shared scroll_bar code and repaints
 * the control when it is enabled or disabled.
 */
#include "platform/display/controls/scroll-bar-control.h"

#include "platform/display/input.h"
#include "platform/display/message-loop.h"
#include "platform/display/scroll-bar.h"
#include "platform/display/window.h"

namespace zel::display::controls {

LRESULT scroll_bar_proc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      if (HDC dc = BeginPaint(w, &ps)) {
        scroll_bar::draw_control(dc, w);
        EndPaint(w, &ps);
      }
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_ENABLE: InvalidateRect(w, nullptr, 0); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      POINT at{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      // lParam holds client coordinates, while begin_tracking is given the point on the screen, so
      // the conversion must come first.
      ClientToScreen(w, &at);
      scroll_bar::begin_tracking(w, SB_CTL, at);
      return 0;
    }
    default: return DefWindowProc(w, message, wp, lp);
  }
}

}  // namespace zel::display::controls
