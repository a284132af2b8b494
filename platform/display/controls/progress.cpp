/*
 * Keeps a range and a position for each progress bar window and paints the matching share of the
 * frame. Both messages that change the state clamp the position into the range before asking for a
 * repaint, and paint relies on that to keep the fill inside the frame.
 */
#include "platform/display/controls/progress.h"

#include <algorithm>
#include <cmath>

#include "platform/display/compositor.h"
#include "platform/display/controls/controls.h"
#include "platform/display/controls/theme.h"
#include "platform/display/message-loop.h"
#include "platform/display/window.h"

namespace zel::display::controls {
namespace {

struct ProgressState {
  int minimum = 0, maximum = 100, position = 0;
};

void paint(HWND w) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w, &ps);
  if (!dc) return;
  const ProgressState& s = state<ProgressState>(w);
  RECT client;
  GetClientRect(w, &client);
  draw_framed_box(dc, client, theme_colour(Part::face), theme_colour(Part::frame));
  // The filled share inside the frame, from the bottom when vertical.
  const RECT inside{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
  // An empty range counts as share 0, which avoids a division by zero. In a range of 0 to 200,
  // position 50 is a share of 0.25, and 98 pixels inside the frame give 24.5, rounded to 25.
  const double share =
      s.maximum > s.minimum ? static_cast<double>(s.position - s.minimum) / (s.maximum - s.minimum) : 0.0;
  RECT filled = inside;
  if (GetWindowLongPtr(w, GWL_STYLE) & PBS_VERTICAL)
    filled.top = inside.bottom - static_cast<LONG>(std::lround(share * inside.height()));
  else
    filled.right = inside.left + static_cast<LONG>(std::lround(share * inside.width()));
  if (filled.width() > 0 && filled.height() > 0)
    FillRect(dc, &filled, CreateSolidBrush(theme_colour(IsWindowEnabled(w) ? Part::highlight : Part::frame)));
  EndPaint(w, &ps);
}

}  // namespace

LRESULT progress_proc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_PAINT: paint(w); return 0;
    case WM_ERASEBKGND: return 1;
    // The fill's colour depends on whether the window is enabled.
    case WM_ENABLE: InvalidateRect(w, nullptr, 0); return 0;
    case PBM_SETRANGE: {
      ProgressState& s = state<ProgressState>(w);
      const LRESULT before = MAKELPARAM(s.minimum, s.maximum);
      s.minimum = LOWORD(static_cast<uint64_t>(lp));
      // A maximum below the minimum is raised to it: 50 and 20 give the range 50 to 50, drawn
      // empty.
      s.maximum = std::max(s.minimum, static_cast<int>(HIWORD(static_cast<uint64_t>(lp))));
      s.position = std::clamp(s.position, s.minimum, s.maximum);
      InvalidateRect(w, nullptr, 0);
      return before;
    }
    case PBM_SETPOS: {
      ProgressState& s = state<ProgressState>(w);
      const int before = s.position;
      // In the range 0 to 100, 140 is stored as 100 and a negative value as 0.
      s.position = std::clamp(static_cast<int>(wp), s.minimum, s.maximum);
      if (s.position != before) InvalidateRect(w, nullptr, 0);
      return before;
    }
    default: return DefWindowProc(w, message, wp, lp);
  }
}

}  // namespace zel::display::controls
