// A fresh headless display for each test, a window class whose procedure records every
// message it gets (and may be given a handler), a pump that runs the queue until it is idle
// without moving the clock, and the colour of a point of a window's picture.
#pragma once
#include <gtest/gtest.h>
#include <malloc.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/display/clipboard.h"
#include "platform/display/compositor.h"
#include "platform/display/headless/headless.h"
#include "platform/display/input.h"
#include "platform/display/message-loop.h"
#include "platform/display/system.h"
#include "platform/display/text.h"
#include "platform/display/window.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's count of the bytes its allocator has handed out and not taken back.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace zel::display::testing {

struct Seen {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const Seen&) const = default;
};

inline std::vector<Seen> seen;
// Runs first for every message; answers true when it handled the message itself.
inline std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)> handler;

inline LRESULT recording_proc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  seen.push_back({hwnd, message, wp, lp});
  LRESULT result = 0;
  if (handler && handler(hwnd, message, wp, lp, result)) return result;
  return DefWindowProc(hwnd, message, wp, lp);
}

// The colour of a point of a window's picture, as 0xRRGGBB.
inline uint32_t pixel_at(HWND w, int x, int y) {
  cairo_surface_t* picture = compose_picture(w);
  const auto* data = cairo_image_surface_get_data(picture);
  const uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(picture) + x * 4);
  cairo_surface_destroy(picture);
  return p & 0xFFFFFF;
}

// The bytes the process holds in allocations: what a structure keeps is the difference
// between two readings.
inline int64_t heap_in_use() {
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 m = mallinfo2();
  return static_cast<int64_t>(m.uordblks + m.hblkhd);
#endif
}

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto owned = std::make_unique<Headless>();
    screen = owned.get();
    install_display(std::move(owned));
    seen.clear();
    handler = nullptr;
    register_classes();
  }
  // Registers the recording classes (again after a test installs a display of its own).
  static void register_classes() {
    WNDCLASSEX cls;
    cls.lpfnWndProc = recording_proc;
    cls.hbrBackground = CreateSolidBrush(RGB(255, 255, 255));
    cls.lpszClassName = u"Recorder";
    ASSERT_NE(RegisterClassEx(cls), 0);
    cls.style = CS_DBLCLKS;
    cls.lpszClassName = u"DoubleClicks";
    ASSERT_NE(RegisterClassEx(cls), 0);
  }
  void TearDown() override {
    handler = nullptr;
    reset_display();
  }

  // A shown top-level whose client area is at (x, y) on the screen, painted once.
  HWND top_level(int x, int y, int width, int height, const char16_t* cls = u"Recorder") {
    HWND w = CreateWindowEx(0, cls, u"top", WS_POPUP | WS_VISIBLE, x, y, width, height, 0, 0, nullptr);
    UpdateWindow(w);
    return w;
  }
  HWND child(HWND parent, int x, int y, int width, int height, const char16_t* cls = u"Recorder",
             DWORD ex_style = 0) {
    HWND w = CreateWindowEx(ex_style, cls, u"child", WS_CHILD | WS_VISIBLE, x, y, width, height, parent, 7, nullptr);
    UpdateWindow(w);
    return w;
  }

  static void pump() {
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE) && m.message != WM_QUIT) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }

  // The messages of the given kinds seen since the last call, in order.
  static std::vector<Seen> take(std::initializer_list<UINT> kinds) {
    std::vector<Seen> out;
    for (const Seen& s : seen)
      for (UINT k : kinds)
        if (s.message == k) out.push_back(s);
    seen.clear();
    return out;
  }

  // The notification codes (WM_COMMAND's high word) the control `id` sent since the last
  // call; what else was seen is dropped.
  static std::vector<WORD> notifications_of(UINT_PTR id) {
    std::vector<WORD> codes;
    for (const Seen& s : take({WM_COMMAND}))
      if (LOWORD(s.wParam) == id) codes.push_back(HIWORD(s.wParam));
    return codes;
  }

  // The height of a row of text in the stock font, as lists and menus lay out their rows.
  static int stock_font_height() {
    TEXTMETRIC tm;
    GetTextMetrics(GetStockFont(), &tm);
    return tm.tmHeight;
  }

  Headless* screen = nullptr;
};

}  // namespace zel::display::testing
