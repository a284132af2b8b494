// The window layer on the headless display: the queue's order, nested loops, destruction
// during a dispatch, timers on the virtual clock, painting and composition, keys and mouse.
#include <cairo.h>

#include <string>

#include "tests/unit/display-fixture.h"

namespace zel::display::testing {
namespace {

// Runs the window layer on a simulated display whose clock and input move only when a test says
// so. Tests make windows with the fixture's helpers, drive `screen`, then let the queue run
// through `pump` or a loop of their own. `handler` sees messages first and returns true when it
// has answered one, or false to leave it to the usual handling. Messages are recorded in `seen`;
// `take` picks out the kinds asked for and starts the record afresh, so a bare `take({})` before a
// step keeps earlier messages out of its result.
TEST_F(DisplayTest, QueueHandsOutPostedQuitInputPaintTimerInThatOrder) {
  HWND w = top_level(0, 0, 100, 100);
  SetActiveWindow(w);
  SetFocus(w);
  SetTimer(w, 1, 10, nullptr);
  // Makes the timer due before anything else is queued, yet it must still come out last.
  screen->advance(10);
  InvalidateRect(w, nullptr, 0);
  screen->key_down('A');
  PostMessage(w, WM_USER, 1, 0);
  PostQuitMessage(3);
  PostMessage(w, WM_USER, 2, 0);
  std::vector<std::pair<UINT, WPARAM>> order;
  MSG m;
  // PeekMessage hands out the quit like any other message, so the loop goes on past it. Nothing is
  // translated here, so the key gives no WM_CHAR.
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
    order.push_back({m.message, m.wParam});
    if (m.message == WM_TIMER) break;
    DispatchMessage(&m);  // the paint validates the window
  }
  // The quit was asked for between the two posts but waits until both are out, and then goes ahead
  // of input, painting and timers.
  std::vector<std::pair<UINT, WPARAM>> expected{
      {WM_USER, 1}, {WM_USER, 2}, {WM_QUIT, 3}, {WM_KEYDOWN, 'A'}, {WM_PAINT, 0}, {WM_TIMER, 1}};
  EXPECT_EQ(order, expected);
}

TEST_F(DisplayTest, SentMessagesRunAtOnceAndFiltersSelectByWindowAndRange) {
  HWND a = top_level(0, 0, 50, 50), b = top_level(60, 0, 50, 50);
  handler = [](HWND, UINT message, WPARAM wp, LPARAM, LRESULT& r) {
    if (message != WM_USER) return false;
    r = static_cast<LRESULT>(wp) * 2;
    return true;
  };
  EXPECT_EQ(SendMessage(a, WM_USER, 21, 0), 42);
  // A handle that names no window gives 0 when sent to and a failure when posted to.
  EXPECT_EQ(SendMessage(0xDEAD, WM_USER, 21, 0), 0);
  EXPECT_FALSE(PostMessage(0xDEAD, WM_USER, 0, 0));
  PostMessage(a, WM_USER + 1, 0, 0);
  PostMessage(b, WM_USER + 2, 0, 0);
  PostMessage(a, WM_USER + 3, 0, 0);
  MSG m;
  // The window filter reaches past the earlier post for `a`, which stays queued.
  ASSERT_TRUE(PeekMessage(&m, b, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 2);
  // Looking without removing leaves the message in place, so the same call with PM_REMOVE finds it
  // again.
  ASSERT_TRUE(PeekMessage(&m, 0, WM_USER + 3, WM_USER + 3, PM_NOREMOVE));
  ASSERT_TRUE(PeekMessage(&m, 0, WM_USER + 3, WM_USER + 3, PM_REMOVE));
  EXPECT_EQ(m.hwnd, a);
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  // The first post, passed over by both filters, is what remains.
  EXPECT_EQ(m.message, WM_USER + 1);
}

// The first message opens a loop inside its handler, and that inner loop dispatches the second
// message, which asks to quit twice. Both requests must merge into one: a quit left over would end
// the outer loop before it could handle the third message.
TEST_F(DisplayTest, TwoQuitsEndOnlyTheInnerOfTwoNestedLoops) {
  HWND w = top_level(0, 0, 50, 50);
  std::vector<std::string> trace;
  handler = [&](HWND, UINT message, WPARAM, LPARAM, LRESULT&) {
    if (message == WM_USER + 1) {
      trace.push_back("inner begins");
      MSG m;
      BOOL r;
      while ((r = GetMessage(&m, 0, 0, 0)) > 0) DispatchMessage(&m);
      // GetMessage gives 0 for a quit and -1 for a failure, so the trace tells the two endings
      // apart.
      trace.push_back(r == 0 ? "inner quits" : "inner fails");
      PostMessage(w, WM_USER + 3, 0, 0);
    } else if (message == WM_USER + 2) {
      PostQuitMessage(0);
      PostQuitMessage(0);
    } else if (message == WM_USER + 3) {
      trace.push_back("outer still runs");
      PostQuitMessage(5);
    } else {
      return false;
    }
    return true;
  };
  PostMessage(w, WM_USER + 1, 0, 0);
  PostMessage(w, WM_USER + 2, 0, 0);
  MSG m;
  BOOL r;
  while ((r = GetMessage(&m, 0, 0, 0)) > 0) DispatchMessage(&m);
  EXPECT_EQ(r, 0);
  // The quit message carries the code passed to PostQuitMessage.
  EXPECT_EQ(m.wParam, 5u);
  EXPECT_EQ(trace, (std::vector<std::string>{"inner begins", "inner quits", "outer still runs"}));
  // With nothing queued and nothing due, the headless loop reports failure instead of hanging.
  EXPECT_EQ(GetMessage(&m, 0, 0, 0), -1);
}

// The window destroys itself while its own message is being handled. Its handle stops working at
// once, and only its last message, WM_NCDESTROY, is held back until the handler has returned.
TEST_F(DisplayTest, WindowDestroyedInsideItsOwnDispatchStaysUntilTheDispatchReturns) {
  HWND top = top_level(0, 0, 100, 100);
  HWND w = child(top, 0, 0, 50, 50);
  HWND grandchild = child(w, 0, 0, 10, 10);
  SetFocus(grandchild);
  SetTimer(w, 9, 10, nullptr);
  std::vector<std::string> trace;
  handler = [&](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT&) {
    if (hwnd == w && message == WM_USER) {
      EXPECT_TRUE(DestroyWindow(w));
      EXPECT_FALSE(IsWindow(w));
      EXPECT_FALSE(IsWindow(grandchild));
      EXPECT_EQ(GetWindowText(w), u"");
      EXPECT_FALSE(DestroyWindow(w));
      trace.push_back("handler returns");
      return true;
    }
    if (message == WM_DESTROY) trace.push_back(hwnd == w ? "destroy w" : "destroy grandchild");
    if (message == WM_NCDESTROY) trace.push_back(hwnd == w ? "ncdestroy w" : "ncdestroy grandchild");
    return false;
  };
  PostMessage(w, WM_USER, 0, 0);
  // Queued behind the message that destroys the window, so it must never be delivered.
  PostMessage(w, WM_USER + 5, 0, 0);
  pump();
  // WM_DESTROY goes from parent to child and WM_NCDESTROY from child to parent. Without the
  // dispatch in progress, "ncdestroy w" would come before "handler returns".
  EXPECT_EQ(trace, (std::vector<std::string>{"destroy w", "destroy grandchild", "ncdestroy grandchild",
                                             "handler returns", "ncdestroy w"}));
  EXPECT_EQ(take({WM_USER + 5}).size(), 0u);  // dropped with the window
  // The focus was on the grandchild, and it goes to no window when that one is destroyed with its
  // parent.
  EXPECT_EQ(GetFocus(), 0u);
  EXPECT_EQ(ChildWindows(top).size(), 0u);
  // Ten times the timer's period: the timer must have gone with its window.
  screen->advance(100);
  pump();
  EXPECT_EQ(take({WM_TIMER}).size(), 0u);
}

// The clock moves only while GetMessage waits, so the times are exact: timer 1 at multiples of 35,
// timer 2 at multiples of 50, timer 3 every 10 ms.
TEST_F(DisplayTest, TimersFireInDeadlineOrderOnTheVirtualClock) {
  HWND w = top_level(0, 0, 50, 50);
  std::vector<std::pair<UINT_PTR, DWORD>> fired;
  handler = [&](HWND, UINT message, WPARAM wp, LPARAM, LRESULT&) {
    if (message != WM_TIMER) return false;
    fired.push_back({wp, GetTickCount()});
    // Timer 2 stops itself in its own handler at 100, and the timer message at 120 ends the loop.
    if (wp == 2 && GetTickCount() >= 100) KillTimer(w, 2);
    if (GetTickCount() >= 120) PostQuitMessage(0);
    return true;
  };
  SetTimer(w, 1, 35, nullptr);
  SetTimer(w, 2, 50, nullptr);
  SetTimer(w, 3, 0, nullptr);  // below the floor: every 10 ms
  // Timers due at the same moment fire in the order they were set.
  MSG m;
  while (GetMessage(&m, 0, 0, 0) > 0) DispatchMessage(&m);
  // At 50 and 100 timer 2 comes before timer 3, and at 70 timer 1 does, because they were set
  // earlier.
  std::vector<std::pair<UINT_PTR, DWORD>> expected{
      {3, 10}, {3, 20}, {3, 30}, {1, 35}, {3, 40}, {2, 50}, {3, 50}, {3, 60}, {1, 70}, {3, 70}, {3, 80},
      {3, 90}, {2, 100}, {3, 100}, {1, 105}, {3, 110}, {3, 120}};
  EXPECT_EQ(fired, expected);
}

TEST_F(DisplayTest, FilteredWaitsSkipWhatTheyCannotRetrieve) {
  HWND a = top_level(0, 0, 50, 50), b = top_level(60, 0, 50, 50);
  SetTimer(b, 1, 10, nullptr);
  SetTimer(a, 2, 30, nullptr);
  MSG m;
  // The wait passes the moment b's timer falls due, at 10, and goes on to 30, when a timer for `a`
  // can be retrieved.
  ASSERT_EQ(GetMessage(&m, a, 0, 0), 1);
  EXPECT_EQ(m.hwnd, a);
  EXPECT_EQ(m.time, 30u);
  KillTimer(a, 2);
  // b's timer is due, but not for this filter: the headless wait says nothing can come.
  EXPECT_EQ(GetMessage(&m, a, 0, 0), -1);
  // A timer message can never match a range of key messages, so this wait fails too instead of
  // blocking.
  EXPECT_EQ(GetMessage(&m, 0, WM_KEYFIRST, WM_KEYLAST), -1);
  // b's timer message was passed over, not lost, and comes as soon as a wait admits it.
  ASSERT_EQ(GetMessage(&m, 0, 0, 0), 1);
  EXPECT_EQ(m.hwnd, b);
}

TEST_F(DisplayTest, TimerProceduresAndWindowlessTimers) {
  // Static because a timer procedure is a plain function pointer, so the lambda cannot capture. It
  // is cleared first in case the test runs more than once in a process.
  static std::vector<UINT_PTR> calls;
  calls.clear();
  // With no window, the call chooses an identifier itself, and that one is needed to kill the
  // timer.
  UINT_PTR id = SetTimer(0, 0, 15, [](HWND, UINT, UINT_PTR t, DWORD) { calls.push_back(t); });
  EXPECT_NE(id, 0u);
  MSG m;
  ASSERT_EQ(GetMessage(&m, 0, 0, 0), 1);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  // The procedure is called by the dispatch, not at retrieval.
  DispatchMessage(&m);
  EXPECT_EQ(calls, std::vector<UINT_PTR>{id});
  EXPECT_TRUE(KillTimer(0, id));
  EXPECT_FALSE(KillTimer(0, id));
}

TEST_F(DisplayTest, PaintIsClippedToTheInvalidRegionAndUpdateWindowIsSynchronous) {
  HWND w = top_level(0, 0, 40, 40);
  handler = [](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT&) {
    if (message != WM_PAINT) return false;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    cairo_set_source_rgb(dc, 1, 0, 0);
    // Paints without bounds on purpose: only the clip set by BeginPaint confines the red to the
    // invalid part.
    cairo_paint(dc);
    EndPaint(hwnd, &ps);
    return true;
  };
  RECT part{10, 10, 20, 20};
  InvalidateRect(w, &part, 0);
  take({});
  // The paint must have been handled when this returns, so no pump comes between it and the check.
  UpdateWindow(w);
  EXPECT_EQ(take({WM_PAINT}).size(), 1u);
  RECT none;
  // EndPaint leaves nothing invalid behind.
  EXPECT_FALSE(GetUpdateRect(w, &none, 0));
  cairo_surface_t* picture = compose_picture(w);
  auto pixel = [&](int x, int y) {
    auto* data = cairo_image_surface_get_data(picture);
    // A row takes the stride in bytes and a pixel four, giving a value of the form 0xAARRGGBB.
    return *reinterpret_cast<uint32_t*>(data + y * cairo_image_surface_get_stride(picture) + x * 4);
  };
  // The part runs from 10 up to 20, so (15, 15) is red, while (5, 5) and (25, 15) keep the white
  // background.
  EXPECT_EQ(pixel(15, 15), 0xFFFF0000u);
  EXPECT_EQ(pixel(5, 5), 0xFFFFFFFFu);
  EXPECT_EQ(pixel(25, 15), 0xFFFFFFFFu);
  cairo_surface_destroy(picture);
}

// Paints come top-levels bottom first, each window before its children and the children in
// their order, wherever in the tree they were invalidated; nothing under a hidden window comes.
TEST_F(DisplayTest, PaintsComeTopLevelsBottomFirstParentsBeforeChildrenHiddenOnesNot) {
  HWND low = top_level(0, 0, 80, 80), high = top_level(100, 0, 80, 80);
  HWND a = child(low, 0, 0, 40, 40), b = child(low, 40, 0, 40, 40), a_in = child(a, 0, 0, 10, 10);
  HWND hidden = child(low, 0, 40, 10, 10), under_hidden = child(hidden, 0, 0, 5, 5);
  ShowWindow(hidden, SW_HIDE);
  // Deals with the paints left from creating the windows, so that only the invalidations below are
  // counted.
  pump();
  auto painted_in_order = [] {
    take({});
    pump();
    std::vector<HWND> order;
    for (const Seen& s : take({WM_PAINT})) order.push_back(s.hwnd);
    return order;
  };
  // Invalidated in a scrambled order, with two windows that are out of sight, so the result can
  // come only from the window tree.
  for (HWND w : {a_in, under_hidden, hidden, b, high, a, low}) InvalidateRect(w, nullptr, 0);
  EXPECT_EQ(painted_in_order(), (std::vector<HWND>{low, a, a_in, b, high}));
  // many at once keep the same order
  std::vector<HWND> row;
  for (int i = 0; i < 40; ++i) row.push_back(child(high, i, 0, 1, 1));
  pump();
  // Last child first, the reverse of the order in which the paints should come.
  for (auto it = row.rbegin(); it != row.rend(); ++it) InvalidateRect(*it, nullptr, 0);
  InvalidateRect(high, nullptr, 0);
  // The parent goes in front of its forty children in the expected order.
  row.insert(row.begin(), high);
  EXPECT_EQ(painted_in_order(), row);
  // the hidden one and its child wait for its showing
  ShowWindow(hidden, SW_SHOW);
  EXPECT_EQ(painted_in_order(), (std::vector<HWND>{hidden, under_hidden}));
}

// The handler claims the paint but leaves the region invalid, so the paint stays due. The first
// comes at time 0 and each repeat one delay later; without the pause the clock would stand still
// and the loop would turn endlessly.
TEST_F(DisplayTest, AnUnvalidatedPaintComesBackAfterAPauseInsteadOfSpinning) {
  HWND w = top_level(0, 0, 40, 40);
  std::vector<DWORD> times;
  handler = [&](HWND, UINT message, WPARAM, LPARAM, LRESULT&) {
    if (message != WM_PAINT) return false;
    times.push_back(GetTickCount());
    if (times.size() == 3) PostQuitMessage(0);
    return true;  // never validates
  };
  InvalidateRect(w, nullptr, 0);
  MSG m;
  while (GetMessage(&m, 0, 0, 0) > 0) DispatchMessage(&m);
  EXPECT_EQ(times, (std::vector<DWORD>{0, unvalidated_paint_delay, 2 * unvalidated_paint_delay}));
}

TEST_F(DisplayTest, HalfBlackChildOverWhiteParentComposesToMidGrey) {
  HWND top = top_level(0, 0, 60, 60);
  HWND veil = child(top, 10, 10, 30, 30);
  PAINTSTRUCT ps;
  InvalidateRect(veil, nullptr, 0);
  HDC dc = BeginPaint(veil, &ps);
  // Replaces the pixels, alpha included. The default operator would blend the half black into what
  // is there, and the veil would not keep its transparency.
  cairo_set_operator(dc, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(dc, 0, 0, 0, 0.5);
  cairo_paint(dc);
  EndPaint(veil, &ps);
  // A layered child beyond the parent's edge is clipped to it.
  HWND layered = child(top, 50, 50, 30, 30, u"Recorder", WS_EX_LAYERED);
  // The content is as large as the child, 30x30 at (50, 50), and so reaches 20 pixels past the
  // parent's edge at 60.
  HDC content = CreateCompatibleDC(30, 30);
  cairo_set_source_rgb(content, 0, 0, 1);
  cairo_paint(content);
  BLENDFUNCTION blend;
  EXPECT_TRUE(UpdateLayeredWindow(layered, nullptr, nullptr, nullptr, content, nullptr, 0, &blend, ULW_ALPHA));
  DeleteDC(content);
  std::string path = ::testing::TempDir() + "display-veil.png";
  ASSERT_TRUE(screen->snapshot(0, path));
  cairo_surface_t* picture = cairo_image_surface_create_from_png(path.c_str());
  ASSERT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
  // The picture covers the whole monitor, not just the window.
  EXPECT_EQ(cairo_image_surface_get_width(picture), 1280);
  auto pixel = [&](int x, int y) {
    auto* data = cairo_image_surface_get_data(picture);
    return *reinterpret_cast<uint32_t*>(data + y * cairo_image_surface_get_stride(picture) + x * 4);
  };
  uint32_t grey = pixel(25, 25);
  // Half-transparent black over white leaves half of 255, that is 127 or 128.
  EXPECT_NEAR(static_cast<int>(grey & 0xFF), 127, 1);
  EXPECT_EQ(grey >> 24, 0xFFu);
  EXPECT_EQ(pixel(5, 5), 0xFFFFFFFFu);
  EXPECT_EQ(pixel(55, 55), 0xFF0000FFu);
  EXPECT_EQ(pixel(65, 65), 0xFF000000u);  // the desktop: outside the parent
  cairo_surface_destroy(picture);
  // PrintWindow and BitBlt from the screen give the same picture.
  HDC printed = CreateCompatibleDC(60, 60);
  EXPECT_TRUE(PrintWindow(top, printed, 0));
  // A context from GetDC goes back through ReleaseDC; those that were created are deleted. The
  // window lies at the screen's origin, so the same coordinates serve for both copies.
  HDC screen_dc = GetDC(0), copied = CreateCompatibleDC(60, 60);
  EXPECT_TRUE(BitBlt(copied, 0, 0, 60, 60, screen_dc, 0, 0, SRCCOPY));
  ReleaseDC(0, screen_dc);
  auto at = [](HDC target, int x, int y) {
    cairo_surface_t* s = cairo_get_target(target);
    // Drawing must be finished before the pixels are read directly.
    cairo_surface_flush(s);
    return *reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + x * 4);
  };
  EXPECT_EQ(at(printed, 25, 25), grey);
  EXPECT_EQ(at(copied, 25, 25), grey);
  EXPECT_EQ(at(copied, 55, 55), 0xFF0000FFu);
  DeleteDC(printed);
  DeleteDC(copied);
  // Drawing on a caller's premultiplied BGRA pixels, which stay the caller's.
  std::vector<uint32_t> pixels(4 * 3, 0);
  // Four pixels of four bytes make rows of 16 bytes.
  HDC on_pixels = CreateDCForPixels(pixels.data(), 4, 3, 16);
  ASSERT_NE(on_pixels, nullptr);
  cairo_set_source_rgba(on_pixels, 1, 0, 0, 0.5);
  // Covers two pixels in the second row, the first of them at index 1 * 4 + 1 = 5.
  cairo_rectangle(on_pixels, 1, 1, 2, 1);
  cairo_fill(on_pixels);
  DeleteDC(on_pixels);
  EXPECT_EQ(pixels[0], 0u);
  // Premultiplied red at half opacity: both the red and the alpha byte come to about 128.
  EXPECT_NEAR(static_cast<int>(pixels[5] >> 16 & 0xFF), 128, 1);
  EXPECT_NEAR(static_cast<int>(pixels[5] >> 24), 128, 1);
  EXPECT_EQ(CreateDCForPixels(pixels.data(), 4, 3, 8), nullptr);  // rows shorter than the width
}

TEST_F(DisplayTest, BrushesFromColoursAndSystemColours) {
  struct Case {
    HBRUSH brush;
    uint32_t pixel;
  } cases[] = {{CreateSolidBrush(RGB(1, 2, 3)), 0xFF010203u},
               {GetSysColorBrush(COLOR_HIGHLIGHT), 0xFF0078D7u},
               {static_cast<HBRUSH>(COLOR_WINDOW + 1), 0xFFFFFFFFu},
               {static_cast<HBRUSH>(COLOR_WINDOWTEXT + 1), 0xFF000000u}};
  for (const Case& c : cases) {
    uint32_t pixel = 0;
    // The context draws straight into the local variable, so it is deleted before the variable is
    // compared.
    HDC dc = CreateDCForPixels(&pixel, 1, 1, 4);
    RECT all{0, 0, 1, 1};
    EXPECT_TRUE(FillRect(dc, &all, c.brush));
    DeleteDC(dc);
    EXPECT_EQ(pixel, c.pixel) << c.brush;
  }
}

struct KeyCase {
  const char* name;
  std::function<void(Headless&)> act;
  // The message and its wParam: the virtual key for key messages, the UTF-16 unit for character
  // messages.
  std::vector<std::pair<UINT, WPARAM>> expected;
};

TEST_F(DisplayTest, KeysBecomeKeyAndCharacterMessages) {
  // Left Shift is reported as plain VK_SHIFT. While Alt is held, the SYS kinds replace the
  // ordinary ones. Typed text that goes through no key uses VK_PACKET, and a character beyond 16
  // bits gives two WM_CHAR between one key down and one key up.
  const KeyCase cases[] = {
      {"a", [](Headless& s) { s.tap('A'); }, {{WM_KEYDOWN, 0x41}, {WM_CHAR, 'a'}, {WM_KEYUP, 0x41}}},
      {"Shift+a",
       [](Headless& s) {
         s.key_down(VK_LSHIFT);
         s.tap('A');
         s.key_up(VK_LSHIFT);
       },
       {{WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, 0x41}, {WM_CHAR, 'A'}, {WM_KEYUP, 0x41}, {WM_KEYUP, VK_SHIFT}}},
      {"Ctrl+C",
       [](Headless& s) {
         s.key_down(VK_CONTROL);
         s.tap('C');
         s.key_up(VK_CONTROL);
       },
       {{WM_KEYDOWN, VK_CONTROL}, {WM_KEYDOWN, 'C'}, {WM_CHAR, 3}, {WM_KEYUP, 'C'}, {WM_KEYUP, VK_CONTROL}}},
      {"Left", [](Headless& s) { s.tap(VK_LEFT); }, {{WM_KEYDOWN, VK_LEFT}, {WM_KEYUP, VK_LEFT}}},
      {"Alt+O",
       [](Headless& s) {
         s.key_down(VK_MENU);
         s.tap('O');
         s.key_up(VK_MENU);
       },
       {{WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYDOWN, 'O'}, {WM_SYSCHAR, 'o'}, {WM_SYSKEYUP, 'O'}, {WM_SYSKEYUP, VK_MENU}}},
      {"Enter and Backspace", [](Headless& s) { s.tap(VK_RETURN), s.tap(VK_BACK); },
       {{WM_KEYDOWN, VK_RETURN}, {WM_CHAR, 13}, {WM_KEYUP, VK_RETURN}, {WM_KEYDOWN, VK_BACK}, {WM_CHAR, 8},
        {WM_KEYUP, VK_BACK}}},
      {"U+1F600 typed", [](Headless& s) { s.type(U"\U0001F600"); },
       {{WM_KEYDOWN, VK_PACKET}, {WM_CHAR, 0xD83D}, {WM_CHAR, 0xDE00}, {WM_KEYUP, VK_PACKET}}},
      {"é typed", [](Headless& s) { s.type(U"é"); }, {{WM_KEYDOWN, VK_PACKET}, {WM_CHAR, 0xE9}, {WM_KEYUP, VK_PACKET}}},
  };
  HWND w = top_level(0, 0, 50, 50);
  SetFocus(w);
  for (const KeyCase& c : cases) {
    // Drops what the case before left in the record.
    take({});
    c.act(*screen);
    pump();
    std::vector<std::pair<UINT, WPARAM>> got;
    for (const Seen& s : take({WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_SYSCHAR}))
      got.push_back({s.message, s.wParam});
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST_F(DisplayTest, KeyMessagesCarryScanCodeAndTransitionBitsAndTheKeyState) {
  HWND w = top_level(0, 0, 50, 50);
  SetFocus(w);
  screen->key_down('A');
  screen->key_down('A');  // auto-repeat
  // The async state follows the input itself; the other state changes only as the key messages are
  // taken from the queue.
  EXPECT_LT(GetAsyncKeyState('A'), 0);
  EXPECT_GE(GetKeyState('A'), 0);  // as of the messages retrieved
  screen->key_up('A');
  EXPECT_GE(GetAsyncKeyState('A'), 0);
  MSG m;
  // Takes only the first key down. By then the key is already up for the async state, but it is
  // down for GetKeyState.
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_LT(GetKeyState('A'), 0);
  DispatchMessage(&m);
  pump();
  EXPECT_GE(GetKeyState('A'), 0);
  auto keys = take({WM_KEYDOWN, WM_KEYUP});
  ASSERT_EQ(keys.size(), 3u);
  // Narrowed to 32 bits so that a set top bit compares the same whatever the width of LPARAM.
  auto bits = [](LPARAM lp) { return static_cast<uint32_t>(lp); };
  // The low word is the repeat count, 1, and 0x1E above it is the scan code of A. The repeat adds
  // bit 30, key already down, and the release adds bits 30 and 31.
  EXPECT_EQ(bits(keys[0].lParam), 0x001E0001u);
  EXPECT_EQ(bits(keys[1].lParam), 0x401E0001u);
  EXPECT_EQ(bits(keys[2].lParam), 0xC01E0001u);
  screen->tap(VK_CAPITAL);
  pump();
  // The low bit is the toggle, which stays on after Caps Lock is let go, so the A typed next
  // arrives as a capital without Shift.
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
  screen->tap('A');
  pump();
  EXPECT_EQ(take({WM_CHAR}).at(0).wParam, static_cast<WPARAM>('A'));
}

TEST_F(DisplayTest, UsKeyboardTable) {
  struct Row {
    char16_t ch;
    SHORT scan;
  } rows[] = {{u'a', 'A'}, {u'A', 0x100 | 'A'}, {u'1', '1'}, {u'!', 0x100 | '1'}, {u'?', 0x100 | VK_OEM_2},
              {u' ', VK_SPACE}, {u'\x03', 0x200 | 'C'}, {u'é', -1}};
  for (const Row& r : rows) EXPECT_EQ(VkKeyScan(r.ch), r.scan) << static_cast<int>(r.ch);
  EXPECT_EQ(MapVirtualKey('A', MAPVK_VK_TO_VSC), 0x1Eu);
  EXPECT_EQ(MapVirtualKey(0x1E, MAPVK_VSC_TO_VK), static_cast<UINT>('A'));
  EXPECT_EQ(MapVirtualKey(0x2A, MAPVK_VSC_TO_VK), static_cast<UINT>(VK_SHIFT));
  // The extended mapping tells the sides of the modifiers apart.
  struct Side {
    UINT scan, vk;
  } sides[] = {{0x2A, VK_LSHIFT}, {0x36, VK_RSHIFT}, {0x1D, VK_LCONTROL}, {0x38, VK_LMENU}, {0x1E, 'A'}};
  for (const Side& side : sides) EXPECT_EQ(MapVirtualKey(side.scan, MAPVK_VSC_TO_VK_EX), side.vk) << side.scan;
  EXPECT_EQ(MapVirtualKey(VK_OEM_COMMA, MAPVK_VK_TO_CHAR), static_cast<UINT>(','));
  // An arrow key types no character, which is reported as 0.
  EXPECT_EQ(MapVirtualKey(VK_LEFT, MAPVK_VK_TO_CHAR), 0u);
}

// The window takes the capture at a left press and gives it back at the release.
void capture_while_pressed(HWND a) {
  // Returns false even for the messages it acts on, so they are still recorded and handled as
  // usual. `a` is captured by value because the handler outlives this call.
  handler = [a](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT&) {
    if (hwnd == a && message == WM_LBUTTONDOWN) SetCapture(hwnd);
    if (hwnd == a && message == WM_LBUTTONUP) ReleaseCapture();
    return false;
  };
}

TEST_F(DisplayTest, CaptureKeepsTheMouseWithItsWindowUntilReleased) {
  HWND a = top_level(0, 0, 100, 100), b = top_level(200, 0, 100, 100);
  capture_while_pressed(a);
  screen->move(50, 50);
  screen->press();
  pump();
  // Over the other window, but the capture keeps the move with `a`, in a's own coordinates. As `a`
  // starts at x = 0, that is 250.
  screen->move(250, 10);
  pump();
  auto moves = take({WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_CAPTURECHANGED});
  ASSERT_EQ(moves.size(), 3u);
  EXPECT_EQ(moves[2].hwnd, a);
  EXPECT_EQ(GET_X_LPARAM(moves[2].lParam), 250);
  // The button still held is among the move's flags.
  EXPECT_EQ(moves[2].wParam, MK_LBUTTON);
  screen->release();
  pump();
  auto ups = take({WM_LBUTTONUP, WM_CAPTURECHANGED});
  ASSERT_EQ(ups.size(), 2u);
  EXPECT_EQ(ups[0].hwnd, a);
  // The release is delivered first, and giving up the capture in its handler then causes the
  // second message.
  EXPECT_EQ(ups[1].message, WM_CAPTURECHANGED);
  screen->move(260, 10);
  pump();
  // With the capture gone, the window under the pointer gets the mouse again.
  EXPECT_EQ(take({WM_MOUSEMOVE}).at(0).hwnd, b);
  // A press activates the window under it.
  screen->press();
  screen->release();
  pump();
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(GetFocus(), b);
}

// A press, a drag and a release that come in before the program reads any of them: the
// window that takes the capture at the press hears the drag and the release, let go over
// another window or over none, and holds the mouse no more.
TEST_F(DisplayTest, InputReadTogetherFollowsTheCaptureTakenAtThePress) {
  HWND a = top_level(0, 0, 100, 100), b = top_level(200, 0, 100, 100);
  capture_while_pressed(a);
  // One end lies over the other window and one over no window at all.
  for (POINT end : {POINT{250, 10}, POINT{500, 500}}) {
    SCOPED_TRACE(end.x);
    screen->advance(1000);
    screen->move(50, 50);
    screen->press();
    screen->move(end.x, end.y);
    screen->release();
    // Only now is any of the input read. The target of the drag and the release must therefore be
    // settled when they are retrieved, after the press has set the capture, and not when they came
    // in.
    pump();
    auto heard = take({WM_MOUSEMOVE, WM_LBUTTONUP});
    ASSERT_FALSE(heard.empty());
    for (const Seen& s : heard) EXPECT_EQ(s.hwnd, a) << s.message;
    EXPECT_EQ(heard.back().message, WM_LBUTTONUP);
    EXPECT_EQ(GET_X_LPARAM(heard.back().lParam), end.x);
    EXPECT_EQ(GetCapture(), 0u);
    // A click afterwards, on the other window, proves that nothing of the capture is left.
    screen->move(260, 20);
    screen->press();
    screen->release();
    pump();
    auto clicked = take({WM_LBUTTONDOWN, WM_LBUTTONUP});
    ASSERT_EQ(clicked.size(), 2u);
    EXPECT_EQ(clicked[0].hwnd, b);
    EXPECT_EQ(clicked[1].hwnd, b);
  }
}

TEST_F(DisplayTest, HoverAndLeaveAreReportedOncePerTracking) {
  HWND a = top_level(0, 0, 100, 100), b = top_level(200, 0, 100, 100);
  screen->move(10, 10);
  TRACKMOUSEEVENT t{TME_HOVER | TME_LEAVE, a, HOVER_DEFAULT};
  EXPECT_TRUE(TrackMouseEvent(&t));
  // One millisecond short of the hover time, so nothing may be reported yet.
  screen->advance(hover_default_time - 1);
  pump();
  EXPECT_EQ(take({WM_MOUSEHOVER}).size(), 0u);
  screen->advance(1);
  pump();
  // The pointer rests a further second, and still the same tracking must not report again.
  screen->advance(1000);
  pump();
  auto hovers = take({WM_MOUSEHOVER});
  ASSERT_EQ(hovers.size(), 1u);
  EXPECT_EQ(hovers[0].lParam, MAKELPARAM(10, 10));
  // Out and back before anything is read: the leave must still be reported, and only once.
  screen->move(250, 10);
  screen->move(20, 10);
  pump();
  auto leaves = take({WM_MOUSELEAVE});
  ASSERT_EQ(leaves.size(), 1u);
  EXPECT_EQ(leaves[0].hwnd, a);
  // Tracking a window the pointer is not over reports the leave at once.
  TRACKMOUSEEVENT elsewhere{TME_LEAVE, b, 0};
  TrackMouseEvent(&elsewhere);
  pump();
  EXPECT_EQ(take({WM_MOUSELEAVE}).at(0).hwnd, b);
}

TEST_F(DisplayTest, DoubleClicksOnlyForClassesThatAskAndWithinTheTime) {
  HWND plain = top_level(0, 0, 100, 100), dbl = top_level(200, 0, 100, 100, u"DoubleClicks");
  // Clicks at 0, 100, 200 and 800 ms, four on the same spot.
  auto clicks = [&](int x) {
    screen->click(x, 10);
    screen->advance(100);
    screen->click(x, 10);
    screen->advance(100);
    screen->click(x, 10);
    screen->advance(600);
    screen->click(x, 10);
    pump();
    std::vector<UINT> kinds;
    for (const Seen& s : take({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK})) kinds.push_back(s.message);
    return kinds;
  };
  (void)plain;
  (void)dbl;
  // The class did not ask for double clicks, so quick ones stay ordinary presses.
  EXPECT_EQ(clicks(50), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDOWN, WM_LBUTTONDOWN, WM_LBUTTONDOWN}));
  // The second click completes a double click and uses up the first, so the third starts afresh.
  // The fourth comes 600 ms later, too late to pair with it.
  EXPECT_EQ(clicks(250), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN, WM_LBUTTONDOWN}));
}

TEST_F(DisplayTest, MouseMessagesCarryClientPositionsFlagsAndWheelSteps) {
  HWND top = top_level(100, 100, 200, 200);
  HWND inner = child(top, 20, 30, 50, 50);
  // The child's corner is at (120, 130) on the screen, which makes this (5, 5) in its own
  // coordinates.
  screen->move(125, 135);
  screen->key_down(VK_SHIFT);
  screen->press(input::right);
  screen->wheel(-WHEEL_DELTA);
  screen->wheel(WHEEL_DELTA);
  pump();
  auto got = take({WM_MOUSEMOVE, WM_RBUTTONDOWN, WM_MOUSEWHEEL});
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], (Seen{inner, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5)}));
  EXPECT_EQ(got[1], (Seen{inner, WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT, MAKELPARAM(5, 5)}));
  // The step is in the high word and signed; the low word holds the same button and key flags as
  // other mouse messages.
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(got[2].wParam), -120);
  EXPECT_EQ(got[2].lParam, MAKELPARAM(125, 135));  // wheel positions are on the screen
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(got[3].wParam), 120);
  EXPECT_EQ(LOWORD(got[3].wParam), MK_RBUTTON | MK_SHIFT);
  EXPECT_EQ(GetMessagePos(), static_cast<DWORD>(MAKELPARAM(125, 135)));
  // A disabled child passes the mouse to its parent.
  EnableWindow(inner, 0);
  screen->move(126, 136);
  pump();
  EXPECT_EQ(take({WM_MOUSEMOVE}).at(0).hwnd, top);
}

TEST_F(DisplayTest, TheWindowUnderThePointerChoosesTheCursor) {
  WNDCLASSEX cls;
  ASSERT_TRUE(GetClassInfoEx(u"Recorder", &cls));
  // A copy of the recording class that differs only in its name and cursor, so its windows are
  // still recorded.
  cls.lpszClassName = u"Text";
  cls.hCursor = LoadCursor(IDC_IBEAM);
  RegisterClassEx(cls);
  HWND top = top_level(0, 0, 100, 100);
  HWND text = child(top, 50, 0, 50, 50, u"Text");
  screen->move(60, 10);
  pump();
  EXPECT_EQ(GetCursor(), IDC_IBEAM);
  auto asked = take({WM_SETCURSOR});
  // The child hears of it first and its default handling passes the message up to the parent. Only
  // when the parent does not answer is the cursor of the child's class used.
  ASSERT_EQ(asked.size(), 2u);  // the parent is asked first
  EXPECT_EQ(asked[0].hwnd, text);
  EXPECT_EQ(asked[1].hwnd, top);
  // The message says what was hit and which mouse message led to the question.
  EXPECT_EQ(asked[1].lParam, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  // A parent that answers keeps its own cursor.
  handler = [top](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT& r) {
    if (hwnd != top || message != WM_SETCURSOR) return false;
    SetCursor(IDC_HAND);
    // A result other than 0 ends the matter, and the child's class cursor is not applied.
    r = 1;
    return true;
  };
  // The cursor is chosen anew when the mouse moves, so the pointer has to shift before the new
  // handler has an effect.
  screen->move(61, 10);
  pump();
  EXPECT_EQ(GetCursor(), IDC_HAND);
}

TEST_F(DisplayTest, FocusAndActivationMessages) {
  HWND a = top_level(0, 0, 100, 100), b = top_level(200, 0, 100, 100);
  HWND field = child(b, 0, 0, 10, 10);
  SetActiveWindow(a);
  take({});
  // Setting the focus to a child in an inactive window activates that window first. The answer is
  // the window that had the focus before the call, not `b`, which holds it only in passing.
  EXPECT_EQ(SetFocus(field), a);
  auto got = take({WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS});
  // The wParam of a lost focus names the window gaining it, and that of a gained focus the window
  // losing it.
  std::vector<Seen> expected{{a, WM_ACTIVATE, WA_INACTIVE, static_cast<LPARAM>(b)},
                             {b, WM_ACTIVATE, WA_ACTIVE, static_cast<LPARAM>(a)},
                             {a, WM_KILLFOCUS, b, 0},
                             {b, WM_SETFOCUS, a, 0},
                             {b, WM_KILLFOCUS, field, 0},  // b took the focus on activation
                             {field, WM_SETFOCUS, b, 0}};
  EXPECT_EQ(got, expected);
  EXPECT_EQ(GetActiveWindow(), b);
  EnableWindow(field, 0);
  // A window that is disabled cannot keep the focus, and no other window receives it.
  EXPECT_EQ(GetFocus(), 0u);
}

TEST_F(DisplayTest, ClassesSuperclassingAndWindowData) {
  WNDCLASSEX base;
  ASSERT_TRUE(GetClassInfoEx(u"Recorder", &base));
  // Static because the window procedure below is a plain function pointer and its lambda cannot
  // capture.
  static WNDPROC inherited = base.lpfnWndProc;
  static std::vector<UINT> own;
  own.clear();
  base.lpszClassName = u"Derived";
  base.cbWndExtra = 16;
  base.lpfnWndProc = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    own.push_back(m);
    // Passes the message on to the inherited procedure; without this the base class would never
    // see it.
    return CallWindowProc(inherited, h, m, wp, lp);
  };
  // The class must have its name, extra bytes and procedure set before this call.
  ASSERT_NE(RegisterClassEx(base), 0);
  EXPECT_EQ(RegisterClassEx(base), 0);  // the name is taken
  EXPECT_EQ(CreateWindowEx(0, u"Nowhere", u"", 0, 0, 0, 1, 1, 0, 0, nullptr), 0u);
  HWND top = top_level(0, 0, 100, 100);
  HWND w = CreateWindowEx(0, u"Derived", u"title", WS_CHILD, 1, 2, 30, 40, top, 0x12345678, nullptr);
  ASSERT_NE(w, 0u);
  // The first message arrives while the window is still being created.
  EXPECT_EQ(own.front(), WM_NCCREATE);
  EXPECT_EQ(seen.back().hwnd, w);  // the base procedure ran too
  EXPECT_EQ(GetWindowLongPtr(w, GWLP_ID), 0x12345678);
  EXPECT_EQ(GetWindowLongPtr(w, 8), 0);
  // Sixteen extra bytes hold two values of 8 bytes, at offsets 0 and 8. They start as 0, and
  // reading at 16 gives 0.
  SetWindowLongPtr(w, 8, -5);
  EXPECT_EQ(GetWindowLongPtr(w, 8), -5);
  EXPECT_EQ(GetWindowLongPtr(w, 16), 0);  // beyond the extra bytes
  struct Data {
    int face = 17;
  };
  SetWindowData(w, std::make_shared<Data>());
  EXPECT_EQ(GetWindowData<Data>(w)->face, 17);
  EXPECT_EQ(GetWindowText(w), u"title");
  SetWindowText(w, u"new");
  EXPECT_EQ(GetWindowTextLength(w), 3);
  EXPECT_EQ(GetAncestor(w, GA_ROOT), top);
  EXPECT_FALSE(IsWindowVisible(w));
  ShowWindow(w, SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(w));
  ShowWindow(top, SW_HIDE);
  // The child's own visible state is unchanged; a window counts as visible only while its
  // ancestors are shown too.
  EXPECT_FALSE(IsWindowVisible(w));
}

TEST_F(DisplayTest, GeometryFramesAndPlacement) {
  RECT r{0, 0, 200, 100};
  // Goes from the client area to the outer frame: 4 pixels on each side, and 27 at the top for the
  // border with the caption.
  AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, 0, 0);
  EXPECT_EQ(r, (RECT{-4, -27, 204, 104}));
  // The outer corner is at (296, 173), so that the client area starts at exactly (300, 200).
  HWND top = CreateWindowEx(0, u"Recorder", u"", WS_OVERLAPPEDWINDOW, r.left + 300, r.top + 200, r.width(), r.height(),
                            0, 0, nullptr);
  RECT client;
  GetClientRect(top, &client);
  EXPECT_EQ(client, (RECT{0, 0, 200, 100}));
  POINT p{0, 0};
  ClientToScreen(top, &p);
  EXPECT_EQ(p, (POINT{300, 200}));
  HWND kid = child(top, 10, 10, 20, 20);
  HWND other = child(top, 15, 15, 20, 20);
  ShowWindow(top, SW_SHOWNA);
  // The children overlap here: (20, 20) in the client area lies in both, and the one created later
  // is on top.
  EXPECT_EQ(WindowFromPoint({320, 220}), other);
  // Size and position are left alone, so the four zeros are ignored and only the order changes.
  SetWindowPos(kid, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(WindowFromPoint({320, 220}), kid);
  take({});
  HDWP batch = BeginDeferWindowPos(2);
  // The handle returned is the one to use for the next call and for the end of the batch.
  batch = DeferWindowPos(batch, kid, 0, 50, 50, 10, 10, SWP_NOZORDER);
  batch = DeferWindowPos(batch, other, 0, 60, 60, 10, 10, SWP_NOZORDER);
  EXPECT_EQ(take({WM_MOVE}).size(), 0u);  // nothing moves before the batch ends
  EXPECT_TRUE(EndDeferWindowPos(batch));
  EXPECT_EQ(take({WM_MOVE}).size(), 2u);
  EXPECT_EQ(WindowFromPoint({355, 255}), kid);
  // The answer is the former parent, and the window leaves that parent's list of children.
  EXPECT_EQ(SetParent(kid, 0), top);
  EXPECT_EQ(ChildWindows(top), std::vector<HWND>{other});
  ShowWindow(top, SW_MINIMIZE);
  EXPECT_EQ(take({WM_SIZE}).back().wParam, SIZE_MINIMIZED);
}

TEST_F(DisplayTest, ScrollBarsTakeRoomAndClampThePosition) {
  HWND w = top_level(0, 0, 100, 100);
  SCROLLINFO in{SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 20, 95, 0};
  // With positions 0 to 99 and a page of 20, the last position is 99 - 20 + 1 = 80, so the 95
  // asked for is cut to 80 and returned.
  EXPECT_EQ(SetScrollInfo(w, SB_VERT, &in, 1), 80);
  RECT c;
  GetClientRect(w, &c);
  // The bar takes its width from the client area, not from the window.
  EXPECT_EQ(c.right, 100 - GetSystemMetrics(SM_CXVSCROLL));
  SCROLLINFO out{SIF_ALL};
  GetScrollInfo(w, SB_VERT, &out);
  EXPECT_EQ(out.nPos, 80);
  EXPECT_EQ(out.nPage, 20u);
  in = {SIF_PAGE, 0, 0, 200, 0, 0};
  SetScrollInfo(w, SB_VERT, &in, 1);
  GetClientRect(w, &c);
  EXPECT_EQ(c.right, 100);  // a page that shows everything hides the bar
}

// A window's own vertical bar on a 200x200 pop-up: 17 pixels wide at the right, arrows of
// 17 at its ends, range 0-100 with a page of 10 (so the thumb is 16 long and its last
// position 91).
class OwnScrollBar : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    w = CreateWindowEx(0, u"Recorder", u"bars", WS_POPUP | WS_VISIBLE | WS_VSCROLL, 0, 0, 200, 200, 0, 0, nullptr);
    UpdateWindow(w);
    // Brings the bar to a known range and position, and the next line drops the messages from the
    // setup.
    set_position(0);
    take({});
  }
  void set_position(int position) {
    // With SIF_DISABLENOSCROLL, a bar with nothing to scroll stays in place, disabled, instead of
    // vanishing and changing the client area.
    SCROLLINFO in{SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, 0, 100, 10, position, 0};
    SetScrollInfo(w, SB_VERT, &in, 1);
  }
  // The codes and positions of the WM_VSCROLL seen since the last take, each from the
  // window's own bar (no control handle).
  std::vector<std::pair<WPARAM, int>> scrolls() {
    // Reads the record without emptying it, so a caller that wants a fresh list takes first.
    std::vector<std::pair<WPARAM, int>> out;
    for (const Seen& s : seen) {
      if (s.message != WM_VSCROLL) continue;
      EXPECT_EQ(s.hwnd, w);
      EXPECT_EQ(s.lParam, 0);
      out.push_back({LOWORD(s.wParam), HIWORD(s.wParam)});
    }
    return out;
  }
  HWND w = 0;
};

TEST_F(OwnScrollBar, APressOnEachPartSendsItsCodesAndNoClientMessage) {
  using Codes = std::vector<std::pair<WPARAM, int>>;
  // The arrows cover y from 0 to 17 and from 183 to 200. At position 0 the thumb runs from 17 to
  // 33, so 20 hits it and 100 lies below; at position 91 it runs from 167 to 183, so 30 lies
  // above.
  struct Case {
    const char* what;
    int position, y;
    Codes expected;
  } cases[] = {
      {"the track below the thumb", 0, 100, {{SB_PAGEDOWN, 0}, {SB_ENDSCROLL, 0}}},
      {"the track above the thumb", 91, 30, {{SB_PAGEUP, 0}, {SB_ENDSCROLL, 0}}},
      {"the upper arrow", 50, 5, {{SB_LINEUP, 0}, {SB_ENDSCROLL, 0}}},
      {"the lower arrow", 50, 195, {{SB_LINEDOWN, 0}, {SB_ENDSCROLL, 0}}},
      {"the thumb, not moved", 0, 20, {{SB_THUMBTRACK, 0}, {SB_THUMBPOSITION, 0}, {SB_ENDSCROLL, 0}}},
  };
  for (const Case& c : cases) {
    set_position(c.position);
    take({});
    // x = 190 is within the bar, which starts at 183.
    screen->click(190, c.y);
    pump();
    EXPECT_EQ(scrolls(), c.expected) << c.what;
    // A press on the bar belongs to the frame, and the client area must hear nothing of it.
    EXPECT_EQ(take({WM_LBUTTONDOWN, WM_LBUTTONUP}).size(), 0u) << c.what;
    EXPECT_EQ(GetCapture(), 0u) << c.what;
  }
  // The client area keeps its own clicks.
  take({});
  screen->click(100, 100);
  pump();
  EXPECT_EQ(scrolls(), Codes{});
  EXPECT_EQ(take({WM_LBUTTONDOWN, WM_LBUTTONUP}).size(), 2u);
  // A page that shows the whole range leaves the bar disabled: a press does nothing.
  SCROLLINFO all{SIF_PAGE | SIF_DISABLENOSCROLL, 0, 0, 101, 0, 0};
  // The range of 0 to 100 has 101 positions, so a page of 101 shows them all.
  SetScrollInfo(w, SB_VERT, &all, 1);
  screen->click(190, 100);
  pump();
  EXPECT_EQ(scrolls(), Codes{});
}

TEST_F(OwnScrollBar, TheDraggedThumbFollowsThePointerWithTheMouseCaptured) {
  std::vector<int> track_positions;
  handler = [&](HWND, UINT message, WPARAM wp, LPARAM, LRESULT&) {
    if (message == WM_VSCROLL && (LOWORD(wp) == SB_THUMBTRACK || LOWORD(wp) == SB_THUMBPOSITION)) {
      // The position is asked for inside the message, as a program would do to follow a drag.
      SCROLLINFO info{SIF_TRACKPOS};
      GetScrollInfo(w, SB_VERT, &info);
      track_positions.push_back(info.nTrackPos);
    }
    return false;
  };
  screen->move(190, 20);  // 3 pixels into the thumb
  pump();
  take({});
  screen->press();
  pump();
  EXPECT_EQ(GetCapture(), w);
  // The thumb's start at 97 of a free run of 150 from 17: 80 / 150 of 91 positions.
  screen->move(150, 100);
  pump();
  // Only x changes, so no further track message may be sent.
  screen->move(190, 100);  // across the bar only: no new position
  pump();
  screen->move(190, 900);  // beyond the end: the last position
  pump();
  screen->release();
  pump();
  using Codes = std::vector<std::pair<WPARAM, int>>;
  // The press itself reports position 0. From 80 of 150 pixels along comes 91 * 80 / 150 = 48.5,
  // rounded to 49, and the drag past the end is held at 91.
  EXPECT_EQ(scrolls(), (Codes{{SB_THUMBTRACK, 0}, {SB_THUMBTRACK, 49}, {SB_THUMBTRACK, 91}, {SB_THUMBPOSITION, 91},
                              {SB_ENDSCROLL, 0}}));
  EXPECT_EQ(track_positions, (std::vector<int>{0, 49, 91, 91}));
  EXPECT_EQ(take({WM_MOUSEMOVE, WM_LBUTTONUP}).size(), 0u);
  EXPECT_EQ(GetCapture(), 0u);
  // The window sets the position itself: the bar never does. Released, the track position
  // is the position again.
  SCROLLINFO info{SIF_POS | SIF_TRACKPOS};
  GetScrollInfo(w, SB_VERT, &info);
  // The handler only reads, so the position is still the one set at the start.
  EXPECT_EQ(info.nPos, 0);
  EXPECT_EQ(info.nTrackPos, 0);
}

TEST_F(OwnScrollBar, AHeldTrackRepeatsUntilTheThumbReachesThePointer) {
  // The window moves by a page on each page down, as a program does.
  handler = [&](HWND, UINT message, WPARAM wp, LPARAM, LRESULT&) {
    if (message == WM_VSCROLL && LOWORD(wp) == SB_PAGEDOWN) {
      SCROLLINFO info{SIF_POS};
      GetScrollInfo(w, SB_VERT, &info);
      info.nPos += 10;
      SetScrollInfo(w, SB_VERT, &info, 1);
    }
    return false;
  };
  screen->move(190, 100);
  // The first page comes with the press itself, and the rest come as time passes while the button
  // is held.
  screen->press();
  pump();
  // A full second in small steps, more than the five pages need, so a repeat that failed to stop
  // would be seen.
  for (int i = 0; i < 20; ++i) {
    screen->advance(50);
    pump();
  }
  screen->release();
  pump();
  // At position 50 the thumb lies under the pointer.
  std::vector<std::pair<WPARAM, int>> expected(5, {SB_PAGEDOWN, 0});
  expected.push_back({SB_ENDSCROLL, 0});
  EXPECT_EQ(scrolls(), expected);
  SCROLLINFO info{SIF_POS};
  GetScrollInfo(w, SB_VERT, &info);
  // At 40 the 16-pixel thumb starts near 83 and ends just before the pointer at 100; at 50 it
  // starts near 99 and covers it.
  EXPECT_EQ(info.nPos, 50);
  // Hidden while the track is held, the window hears no more of the press, and no repeat is
  // left for the loop to wait on.
  set_position(0);
  screen->press();
  pump();
  take({});
  ShowWindow(w, SW_HIDE);
  MSG m;
  // Caps the loop, so a repeat timer left running fails the test instead of hanging it.
  int turns = 0;
  while (GetMessage(&m, 0, 0, 0) > 0 && ++turns < 100) DispatchMessage(&m);
  EXPECT_LT(turns, 100);
  EXPECT_EQ(scrolls(), (std::vector<std::pair<WPARAM, int>>{}));
}

TEST_F(OwnScrollBar, TheBarIsInTheWindowsPictureAndGoesWhenHidden) {
  auto pixel = [](cairo_surface_t* s, int x, int y) {
    cairo_surface_flush(s);
    return *reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + x * 4);
  };
  // Opaque ARGB values for the track, the thumb and an unpainted client area.
  constexpr uint32_t track = 0xFFF0F0F0, thumb = 0xFFA0A0A0, white = 0xFFFFFFFF;
  cairo_surface_t* picture = compose_picture(w);
  EXPECT_EQ(cairo_image_surface_get_width(picture), 200);
  EXPECT_EQ(pixel(picture, 190, 100), track);
  // At position 0 the thumb covers y from 17 to 33.
  EXPECT_EQ(pixel(picture, 190, 25), thumb);
  EXPECT_EQ(pixel(picture, 100, 100), white);
  cairo_surface_destroy(picture);
  // A child's bar is in its own print and in its parent's.
  HWND kid = CreateWindowEx(0, u"Recorder", u"kid", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 10, 10, 60, 60, w, 1, nullptr);
  SCROLLINFO in{SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL, 0, 100, 10, 0, 0};
  SetScrollInfo(kid, SB_VERT, &in, 1);
  UpdateWindow(kid);
  HDC printed = CreateCompatibleDC(60, 60);
  EXPECT_TRUE(PrintWindow(kid, printed, 0));
  // The surface belongs to the context, so it is read before the context is deleted and is not
  // destroyed separately.
  EXPECT_EQ(pixel(cairo_get_target(printed), 50, 40), track);
  DeleteDC(printed);
  picture = compose_picture(w);
  // The same point as in the child's own print, moved by the child's place at (10, 10).
  EXPECT_EQ(pixel(picture, 60, 50), track);
  cairo_surface_destroy(picture);
  // Hidden, the bar gives its room back to the client area, painted again.
  ShowScrollBar(w, SB_VERT, 0);
  UpdateWindow(w);
  picture = compose_picture(w);
  EXPECT_EQ(cairo_image_surface_get_width(picture), 200);
  EXPECT_EQ(pixel(picture, 190, 100), white);
  cairo_surface_destroy(picture);
}

TEST_F(DisplayTest, MonitorsAreChosenByOverlapThenDistance) {
  // Replaces the display the fixture set up. The second monitor is the primary one, so that being
  // first in the list and being primary give different answers.
  install_display(std::make_unique<Headless>(std::vector<Monitor>{
      {{0, 0, 1000, 800}, {0, 0, 1000, 760}, 96, false}, {{1000, 0, 2000, 800}, {1000, 0, 2000, 800}, 144, true}}));
  // The window classes are needed again on the new display before a window can be made.
  register_classes();
  // The first case has 100 pixels of its width on the first monitor and 200 on the second; the
  // next has 100 and 50. The other rectangles touch no monitor, so the flag decides: the nearest,
  // the primary or none.
  struct Case {
    RECT r;
    DWORD flags;
    HMONITOR expected;
  } cases[] = {
      {{900, 10, 1200, 100}, MONITOR_DEFAULTTONULL, 2},      // more of it on the second
      {{900, 10, 1050, 100}, MONITOR_DEFAULTTONULL, 1},      // more of it on the first
      {{2100, 10, 2200, 100}, MONITOR_DEFAULTTONEAREST, 2},  // beyond the right edge
      {{-500, 900, -400, 950}, MONITOR_DEFAULTTONEAREST, 1},
      {{-500, 900, -400, 950}, MONITOR_DEFAULTTOPRIMARY, 2},
      {{-500, 900, -400, 950}, MONITOR_DEFAULTTONULL, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(MonitorFromRect(c.r, c.flags), c.expected) << c.r.left << " " << c.flags;
  MONITORINFO info;
  ASSERT_TRUE(GetMonitorInfo(1, &info));
  // The work area is 40 pixels shorter than the monitor's 800.
  EXPECT_EQ(info.rcWork.bottom, 760);
  EXPECT_EQ(info.dwFlags, 0u);
  HWND w = CreateWindowEx(0, u"Recorder", u"", WS_POPUP, 1500, 10, 10, 10, 0, 0, nullptr);
  // The window starts at x = 1500, on the second monitor, and takes its DPI from there.
  EXPECT_EQ(GetDpiForWindow(w), 144u);
  EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 2000);
  EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
}

// ZEL_DISPLAY's headless choices: monitors side by side from the left, the first primary.
TEST(HeadlessChoice, MonitorsAreListedLeftToRight) {
  const auto two = headless_monitors("headless:1920x1080@144,1280x1024@96");
  ASSERT_TRUE(two);
  ASSERT_EQ(two->size(), 2u);
  EXPECT_EQ((*two)[0].area, (RECT{0, 0, 1920, 1080}));
  EXPECT_EQ((*two)[0].work, (RECT{0, 0, 1920, 1080}));
  EXPECT_EQ((*two)[0].dpi, 144u);
  EXPECT_TRUE((*two)[0].primary);
  // The second monitor starts where the first ends, at 1920, and is 1280 wide, which puts its
  // right edge at 3200.
  EXPECT_EQ((*two)[1].area, (RECT{1920, 0, 3200, 1024}));
  EXPECT_EQ((*two)[1].dpi, 96u);
  EXPECT_FALSE((*two)[1].primary);
  const auto plain = headless_monitors("headless");
  ASSERT_TRUE(plain);
  ASSERT_EQ(plain->size(), 1u);
  EXPECT_EQ((*plain)[0].area, (RECT{0, 0, 1280, 1024}));
  EXPECT_EQ((*plain)[0].dpi, 96u);
  // Sixteen monitors are accepted and a seventeenth makes the whole text invalid.
  std::string sixteen = "headless:10x10@96";
  for (int i = 1; i < 16; ++i) sixteen += ",10x10@96";
  EXPECT_TRUE(headless_monitors(sixteen));
  EXPECT_FALSE(headless_monitors(sixteen + ",10x10@96"));
}

TEST(HeadlessChoice, OtherTextsAreRefused) {
  // A single bad part refuses the text as a whole: a size or DPI of 0, values that are too large,
  // a missing DPI, a sign before a number, something left over at the end, or a different case.
  for (const char* text : {"headless:0x0@96", "headless:100x0@96", "headless:100x100@0", "headless:32768x10@96",
                           "headless:100x100@3841", "headless:", "headless:100x100", "headless:100x100@96,",
                           "headless:100x100@96;", "headless:-5x100@96", "headless:+5x100@96", "Headless",
                           "headless ", "x11", ""})
    EXPECT_FALSE(headless_monitors(text)) << text;
}

TEST_F(DisplayTest, MonitorsMetricsAndFixedAnswers) {
  std::vector<RECT> monitors;
  EnumDisplayMonitors([&](HMONITOR, const RECT& r) {
    monitors.push_back(r);
    // A result other than 0 asks for the next monitor.
    return 1;
  });
  EXPECT_EQ(monitors, std::vector<RECT>{(RECT{0, 0, 1280, 1024})});
  HMONITOR m = MonitorFromPoint({5000, 5000}, MONITOR_DEFAULTTONEAREST);
  EXPECT_NE(m, 0u);
  // The same far point gives no monitor when none is to be substituted.
  EXPECT_EQ(MonitorFromPoint({5000, 5000}, MONITOR_DEFAULTTONULL), 0u);
  UINT dpi = 0;
  EXPECT_EQ(GetDpiForMonitor(m, MDT_EFFECTIVE_DPI, &dpi, nullptr), 0);
  EXPECT_EQ(dpi, 96u);
  HWND w = top_level(10, 10, 10, 10);
  EXPECT_EQ(GetDpiForWindow(w), 96u);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
  // Twice the DPI of 96 doubles the 17 pixels.
  EXPECT_EQ(GetSystemMetricsForDpi(SM_CXVSCROLL, 192), 34);
  EXPECT_EQ(GetSystemMetrics(SM_CYVSCROLL), 17);
  EXPECT_EQ(GetSystemMetrics(1000), 0);  // no such metric: 0, not an endless call
  OSVERSIONINFO v;
  GetVersionEx(&v);
  EXPECT_EQ(v.dwMajorVersion, 10u);
  EXPECT_EQ(v.wProductType, 1);
  BOOL composed = 0;
  EXPECT_EQ(DwmIsCompositionEnabled(&composed), 0);
  uint32_t arrow[4] = {0xFF000000, 0, 0, 0xFF000000};
  HCURSOR c = CreateCursorFromImage(arrow, 2, 2, 5, 0);
  // The hot spot was asked for at x = 5 in an image 2 wide, and is held to the last column, 1.
  EXPECT_EQ(cursor_image(c).hot_x, 1);
  SetCursor(c);
  EXPECT_EQ(GetCursor(), c);
  DestroyCursor(c);
  // Destroying the cursor in use falls back to the arrow, so a dead handle is never the current
  // cursor.
  EXPECT_EQ(GetCursor(), IDC_ARROW);
  CreateCaret(w, 1, 12);
  SetCaretPos(3, 4);
  POINT at;
  EXPECT_TRUE(GetCaretPos(&at));
  EXPECT_EQ(at, (POINT{3, 4}));
  DestroyCaret();
  // Without a caret there is no position to give.
  EXPECT_FALSE(GetCaretPos(&at));
}

}  // namespace
}  // namespace zel::display::testing

namespace zel::display::testing {
namespace {

using Kind = ClipboardContent::Kind;

TEST_F(DisplayTest, ClipboardRoundTripsTextFilesAndImages) {
  ClipboardContent text;
  text.kind = Kind::text;
  // One character outside ASCII and one that needs a surrogate pair, so a conversion that lost
  // either would show.
  text.text = u"h\u00e9 \U0001F600";
  ASSERT_TRUE(write_clipboard(text));
  auto back = read_clipboard();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->kind, Kind::text);
  EXPECT_EQ(back->text, text.text);

  ClipboardContent files;
  files.kind = Kind::files;
  files.files = {u"/tmp/a b.txt", u"/home/\u00e9"};
  ASSERT_TRUE(write_clipboard(files));
  ASSERT_TRUE(OpenClipboard(0));
  // Writing the files replaced the text from before; the two do not stay side by side.
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  std::string drop = *GetClipboardData(CF_HDROP);
  // Must come before the read further down, because a clipboard held open refuses it.
  CloseClipboard();
  // The drop starts with a 20-byte header, whose first field says where the list begins: 20 is
  // 0x14. The lengths are given because the bytes contain zeros.
  EXPECT_EQ(drop.substr(0, 4), std::string("\x14\0\0\0", 4));
  // The flag at byte 16 marks the names as UTF-16. The list therefore ends in two 16-bit zeros,
  // the four bytes checked next.
  EXPECT_EQ(drop.substr(16, 4), std::string("\x01\0\0\0", 4));
  EXPECT_EQ(drop.substr(drop.size() - 4), std::string(4, '\0'));
  EXPECT_EQ(read_clipboard()->files, files.files);

  ClipboardContent image;
  image.kind = Kind::pixels;
  image.width = 2, image.height = 2;
  // The last pixel is half-transparent, so a round trip that dropped the alpha would fail.
  image.pixels = {0xFF000001, 0xFF000002, 0xFF000003, 0x80000004};
  image.encoded = "\x89PNG...";
  ASSERT_TRUE(write_clipboard(image));
  back = read_clipboard();
  EXPECT_EQ(back->kind, Kind::encoded_image);  // the encoded form comes first
  EXPECT_EQ(back->encoding, u"PNG");
  // Without the encoded form the same image is offered and read back as pixels.
  image.encoded.clear();
  ASSERT_TRUE(write_clipboard(image));
  back = read_clipboard();
  ASSERT_EQ(back->kind, Kind::pixels);
  EXPECT_EQ(back->pixels, image.pixels);
  EXPECT_EQ(back->height, 2);
}

TEST_F(DisplayTest, ClipboardEmptiedByNothingAndRefusedWhileHeld) {
  ClipboardContent text;
  text.kind = Kind::text;
  text.text = u"x";
  write_clipboard(text);
  // Writing content of no kind clears the clipboard, and reading it then succeeds with nothing in
  // it, unlike the refusal below.
  EXPECT_TRUE(write_clipboard(ClipboardContent{}));
  EXPECT_EQ(read_clipboard()->kind, Kind::none);
  ASSERT_TRUE(OpenClipboard(0));
  // While the clipboard is open, both reading and writing report failure instead of waiting.
  EXPECT_FALSE(read_clipboard());
  EXPECT_FALSE(write_clipboard(text));
  CloseClipboard();
  // A bottom-up bitmap reads top row first; a bitmap of another layout is refused.
  std::string bitmap = bitmap_of(1, 2, {0xFF0000AA, 0xFF0000BB});
  // Bytes 8 to 11 are the height, lowest byte first. A positive 2 means the rows are stored from
  // the bottom up, so the reader has to turn them over.
  bitmap[8] = 2, bitmap[9] = bitmap[10] = bitmap[11] = 0;
  int w = 0, h = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(pixels_of_bitmap(bitmap, &w, &h, &pixels));
  EXPECT_EQ(pixels, (std::vector<uint32_t>{0xFF0000BB, 0xFF0000AA}));
  // Byte 14 is the number of bits per pixel; 24 is a layout the reader does not take.
  bitmap[12 + 2] = 24;
  EXPECT_FALSE(pixels_of_bitmap(bitmap, &w, &h, &pixels));
  EXPECT_FALSE(pixels_of_bitmap(bitmap.substr(0, 130), &w, &h, &pixels));
}

}  // namespace
}  // namespace zel::display::testing

namespace zel::display::testing {
namespace {

TEST_F(DisplayTest, ClassNamesCompareWithoutRegardToCase) {
  WNDCLASSEX cls;
  // The class was registered as "Recorder", so even this first lookup depends on ignoring case.
  ASSERT_TRUE(GetClassInfoEx(u"recorder", &cls));
  cls.lpszClassName = u"ZelTabpanel";
  ASSERT_NE(RegisterClassEx(cls), 0);
  cls.lpszClassName = u"ZELTABPANEL";
  EXPECT_EQ(RegisterClassEx(cls), 0);  // the same class
  HWND top = top_level(0, 0, 100, 100);
  // Creating a window looks the class up by a third spelling, and the unregistering below uses a
  // fourth.
  EXPECT_NE(child(top, 0, 0, 10, 10, u"ZelTabPanel"), 0u);
  EXPECT_TRUE(UnregisterClass(u"zeltabpanel"));
  EXPECT_FALSE(GetClassInfoEx(u"ZelTabpanel", nullptr));
}

TEST_F(DisplayTest, AnOwnedWindowThatGoesActivatesItsOwner) {
  HWND owner = top_level(0, 0, 100, 100);
  SetActiveWindow(owner);
  HWND owned = CreateWindowEx(0, u"Recorder", u"", WS_OVERLAPPED | WS_VISIBLE, 10, 10, 50, 50, owner, 0, nullptr);
  // A visible owned window becomes active on creation, which is what gives its end something to
  // hand back.
  ASSERT_EQ(GetActiveWindow(), owned);
  DestroyWindow(owned);
  EXPECT_EQ(GetActiveWindow(), owner);
}

TEST_F(DisplayTest, ACompositionComesToTheFocusAsImeMessages) {
  HWND top = top_level(0, 0, 100, 100);
  SetFocus(top);
  input::composition(u"日");
  input::composition(u"日本");
  input::composition(u"");
  std::vector<std::u16string> texts;
  // The compositions were queued before this handler was set and none has been read yet. The text
  // asked for must be the one that belongs to the message being handled, not the newest.
  handler = [&texts](HWND, UINT message, WPARAM, LPARAM, LRESULT&) {
    if (message == WM_IME_COMPOSITION) texts.push_back(GetCompositionString());
    return false;
  };
  pump();
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"日", u"日本"}));
  auto seen = take({WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION});
  // Three calls give four messages: one start, two changes of the text and one end.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen.front().message, WM_IME_STARTCOMPOSITION);
  EXPECT_EQ(seen.back().message, WM_IME_ENDCOMPOSITION);
}

TEST_F(DisplayTest, TheCompositionsOfAWindowThatGoesGoWithIt) {
  HWND gone = top_level(0, 0, 100, 100), stays = top_level(200, 0, 100, 100);
  SetFocus(gone);
  input::composition(u"gone");
  // The composition is still unread when its window goes, so it has to be dropped from the queue
  // and must not reach the next window with the focus.
  DestroyWindow(gone);
  SetFocus(stays);
  input::composition(u"stays");
  std::vector<std::u16string> texts;
  handler = [&texts](HWND, UINT message, WPARAM, LPARAM, LRESULT&) {
    if (message == WM_IME_COMPOSITION) texts.push_back(GetCompositionString());
    return false;
  };
  pump();
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"stays"}));
}

}  // namespace
}  // namespace zel::display::testing
