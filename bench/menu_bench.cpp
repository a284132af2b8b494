// The layer's time from a right press to the first picture of a 30-item context menu: the
// press is handled by the window's procedure, which builds the menu and tracks it; the
// headless display's first wait (after the picture has been composed and presented) ends
// the time and the menu. Prints the milliseconds of the first round and
// of the best of 20, and fails when the best is 16 ms or more. The fonts are loaded first, as
// a program that shows a window has them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/display/compositor.h"
#include "platform/display/headless/headless.h"
#include "platform/display/input.h"
#include "platform/display/menu.h"
#include "platform/display/message-loop.h"
#include "platform/display/text.h"
#include "platform/display/window.h"

using namespace zel::display;
using Clock = std::chrono::steady_clock;

namespace {

Clock::time_point pressed, pictured;

class Timed : public Headless {
 public:
  bool wait(int64_t deadline) override {
    if (deadline < 0 && pictured == Clock::time_point{}) pictured = Clock::now();
    return Headless::wait(deadline);
  }
};

LRESULT owner_proc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  if (message != WM_RBUTTONDOWN) return DefWindowProc(hwnd, message, wp, lp);
  HMENU menu = CreatePopupMenu();
  for (UINT i = 0; i < 30; ++i) {
    MENUITEMINFO info;
    info.fMask = MIIM_STRING | MIIM_ID | MIIM_DATA | MIIM_FTYPE;
    info.wID = i;
    std::string text = "Item number " + std::to_string(i) + "\tCtrl+" + std::to_string(i);
    info.dwTypeData = std::u16string(text.begin(), text.end());
    InsertMenuItem(menu, i, 1, &info);
  }
  POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  ClientToScreen(hwnd, &p);
  TrackPopupMenuEx(menu, 0, p.x, p.y, hwnd, nullptr);
  DestroyMenu(menu);
  return 0;
}

double round_ms() {
  install_display(std::make_unique<Timed>());
  WNDCLASSEX cls;
  cls.lpfnWndProc = owner_proc;
  cls.lpszClassName = u"Owner";
  RegisterClassEx(cls);
  HWND owner = CreateWindowEx(0, u"Owner", u"owner", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, 0, 0, nullptr);
  UpdateWindow(owner);
  flush_presentation();
  pictured = {};
  pressed = Clock::now();
  input::mouse_button(input::right, true, {200, 150});
  MSG m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  reset_display();
  return std::chrono::duration<double, std::milli>(pictured - pressed).count();
}

}  // namespace

int main() {
  // A program that shows a window has its fonts loaded already.
  SIZE extent;
  GetTextExtentPoint32(GetStockFont(), u"warm", &extent);
  const double first = round_ms();
  double best = 1e30;
  for (int round = 0; round < 20; ++round) best = std::min(best, round_ms());
  std::printf("first %.2f ms, best %.2f ms\n", first, best);
  return best < 16 ? 0 : 1;
}
