// The X11 display on a real server: run by ctest under xvfb-run (ZEL_X11_TESTS set), skipped
// elsewhere so that no window opens on a developer's screen.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/display/clipboard.h"
#include "platform/display/compositor.h"
#include "platform/display/headless/headless.h"
#include "platform/display/input.h"
#include "platform/display/message-loop.h"
#include "platform/display/system.h"
#include "platform/display/window.h"
#include "platform/display/x11/x11.h"

// After everything else: Xlib's macros (None, Bool) clash with names in other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace zel::display {
namespace {

std::vector<MSG> received;
std::vector<SIZE> sized;  // the client sizes of the WM_SIZE messages, in order

LRESULT keeping_proc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  if (message == WM_KEYDOWN || message == WM_CHAR || message == WM_KEYUP) received.push_back({hwnd, message, wp, lp, 0, {}, 0});
  if (message == WM_SIZE) sized.push_back({LOWORD(static_cast<uint64_t>(lp)), HIWORD(static_cast<uint64_t>(lp))});
  if (message == WM_PAINT && GetParent(hwnd)) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    cairo_set_operator(dc, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(dc, 0, 0, 0.5, 0.5);
    cairo_paint(dc);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProc(hwnd, message, wp, lp);
}

class DisplayX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("ZEL_X11_TESTS")) GTEST_SKIP() << "runs under xvfb-run (ZEL_X11_TESTS)";
    received.clear();
  }
  void TearDown() override { reset_display(); }

  X11Display* use_x11() {
    auto x = X11Display::open();
    if (!x) return nullptr;
    X11Display* raw = x.get();
    install_display(std::move(x));
    register_class();
    return raw;
  }
  static void register_class() {
    WNDCLASSEX cls;
    cls.lpfnWndProc = keeping_proc;
    cls.hbrBackground = CreateSolidBrush(RGB(255, 255, 255));
    cls.lpszClassName = u"Keeper";
    RegisterClassEx(cls);
  }
  static HWND scene() {
    HWND top = CreateWindowEx(0, u"Keeper", u"snapshot", WS_POPUP | WS_VISIBLE, 20, 30, 64, 48, 0, 0, nullptr);
    CreateWindowEx(0, u"Keeper", u"", WS_CHILD | WS_VISIBLE, 8, 8, 30, 20, top, 1, nullptr);
    return top;
  }
  // A top-level with its own vertical bar, its thumb half way down.
  static HWND scrolled_scene() {
    HWND top = CreateWindowEx(0, u"Keeper", u"bars", WS_POPUP | WS_VISIBLE | WS_VSCROLL, 20, 30, 64, 48, 0, 0, nullptr);
    SCROLLINFO in{SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, 0, 100, 10, 50, 0};
    SetScrollInfo(top, SB_VERT, &in, 1);
    return top;
  }
  // A scene made on the headless display, then again on the server: its headless picture
  // (the caller's), the server (null when none opens) and the scene's window there.
  struct OnServer {
    cairo_surface_t* expected;
    X11Display* x;
    HWND top;
  };
  OnServer scene_on_server(HWND (*make)()) {
    install_display(std::make_unique<Headless>());
    register_class();
    HWND top = make();
    pump_for(0);
    cairo_surface_t* expected = compose_picture(top);
    reset_display();
    X11Display* x = use_x11();
    if (x) {
      top = make();
      pump_for(200);
    }
    return {expected, x, top};
  }
  // The pixels of a window on the server that differ from a picture of it.
  static int differing_pixels(X11Display* x, HWND top, cairo_surface_t* expected) {
    int width = cairo_image_surface_get_width(expected), height = cairo_image_surface_get_height(expected);
    XSync(x->connection(), False);
    XImage* image = XGetImage(x->connection(), x->x_window(top), 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return -1;
    unsigned char* data = cairo_image_surface_get_data(expected);
    int stride = cairo_image_surface_get_stride(expected), differ = 0;
    for (int y = 0; y < height; ++y)
      for (int xx = 0; xx < width; ++xx) {
        uint32_t want = *reinterpret_cast<uint32_t*>(data + y * stride + xx * 4) & 0xFFFFFF;
        if ((XGetPixel(image, xx, y) & 0xFFFFFF) != want) ++differ;
      }
    XDestroyImage(image);
    return differ;
  }
  // Runs the queue for a while of the display's own time.
  static void pump_for(int64_t milliseconds) {
    int64_t until = current_display().now() + milliseconds;
    auto dispatch_posted = [] {
      MSG m;
      while (PeekMessage(&m, 0, 0, 0, PM_REMOVE) && m.message != WM_QUIT) {
        TranslateMessage(&m);
        DispatchMessage(&m);
      }
    };
    do {
      dispatch_posted();
      flush_presentation();
      current_display().wait(std::min(until, current_display().now() + 10));
    } while (current_display().now() < until);
    // What the last wait posted is dispatched too: a wait may outlast the pump's time (the
    // first key pressed in a window opens the input method, slowly under the sanitizers).
    dispatch_posted();
  }
};

TEST_F(DisplayX11, WindowOnTheServerShowsTheHeadlessPicture) {
  auto [expected, x, top] = scene_on_server(scene);
  ASSERT_TRUE(x);
  EXPECT_EQ(differing_pixels(x, top, expected), 0);
  XImage* image = XGetImage(x->connection(), x->x_window(top), 0, 0, 64, 48, AllPlanes, ZPixmap);
  ASSERT_TRUE(image);
  EXPECT_NE(XGetPixel(image, 10, 10) & 0xFFFFFF, XGetPixel(image, 50, 40) & 0xFFFFFF);
  XDestroyImage(image);
  cairo_surface_destroy(expected);
  // An image cursor goes to the server through the render extension.
  std::vector<uint32_t> arrow(16 * 16, 0xFF000000);
  HCURSOR cursor = CreateCursorFromImage(arrow.data(), 16, 16, 0, 0);
  SetCursor(cursor);
  SetCursor(LoadCursor(IDC_IBEAM));
  SetCursor(cursor);
  XSync(x->connection(), False);
  EXPECT_EQ(GetCursor(), cursor);
}

TEST_F(DisplayX11, AWindowsOwnScrollBarIsInItsPixelsOnTheServer) {
  auto [expected, x, top] = scene_on_server(scrolled_scene);
  ASSERT_TRUE(x);
  // The server's window is the whole picture: the client area and the bar beside it.
  XWindowAttributes a;
  XGetWindowAttributes(x->connection(), x->x_window(top), &a);
  EXPECT_EQ(a.width, 64);
  EXPECT_EQ(differing_pixels(x, top, expected), 0);
  uint32_t bar = *reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(expected) +
                                              24 * cairo_image_surface_get_stride(expected) + 55 * 4);
  EXPECT_NE(bar & 0xFFFFFF, 0xFFFFFFu);  // not the client's white
  cairo_surface_destroy(expected);
}

// Changes that come faster than the server takes uploads (a child moved step by step, one
// added, one hidden) gather into later uploads; once the loop has run, the server shows the
// window as composed afresh, nothing of an old place left.
TEST_F(DisplayX11, ChangesFasterThanTheServerEndAsTheWholePictureOnTheServer) {
  X11Display* x = use_x11();
  ASSERT_TRUE(x);
  HWND top = CreateWindowEx(0, u"Keeper", u"moves", WS_POPUP | WS_VISIBLE, 20, 30, 640, 480, 0, 0, nullptr);
  HWND moving = CreateWindowEx(0, u"Keeper", u"", WS_CHILD | WS_VISIBLE, 8, 8, 300, 200, top, 1, nullptr);
  pump_for(200);
  for (int step = 0; step < 60; ++step) {
    SetWindowPos(moving, 0, 8 + step * 5, 8 + step * 3, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
    flush_presentation();
  }
  HWND added = CreateWindowEx(0, u"Keeper", u"", WS_CHILD | WS_VISIBLE, 40, 2, 20, 12, top, 2, nullptr);
  pump_for(0);
  ShowWindow(added, SW_HIDE);
  pump_for(200);
  cairo_surface_t* expected = compose_picture(top);
  EXPECT_EQ(differing_pixels(x, top, expected), 0);
  cairo_surface_destroy(expected);
}

// The bytes of memory the process holds resident.
int64_t resident_bytes() {
  int64_t pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// A large window reaches the server whole, children and all, through a picture far smaller
// than itself: the process holds the window's own surface and little more.
TEST_F(DisplayX11, ALargeWindowReachesTheServerThroughASmallPicture) {
  X11Display* x = use_x11();
  ASSERT_TRUE(x);
  DestroyWindow(scene());  // what the first window sets up on the server's side
  pump_for(100);
  const int64_t before = resident_bytes();
  HWND top = CreateWindowEx(0, u"Keeper", u"large", WS_POPUP | WS_VISIBLE, 0, 0, 1200, 1000, 0, 0, nullptr);
  for (UINT_PTR i = 0; i < 12; ++i) {
    const int at = static_cast<int>(i);
    CreateWindowEx(0, u"Keeper", u"", WS_CHILD | WS_VISIBLE, 20 + 90 * at, 15 + 80 * at, 100, 90, top, i + 1, nullptr);
  }
  pump_for(300);
  const int64_t surface = int64_t{1200} * 1000 * 4;
  EXPECT_LT(resident_bytes() - before, surface + (3 << 19));
  cairo_surface_t* expected = compose_picture(top);
  EXPECT_EQ(differing_pixels(x, top, expected), 0);
  cairo_surface_destroy(expected);
}

// Key presses as the server sends them: each row presses keys (a key symbol and the modifier
// state; a symbol the keyboard lacks is put on a spare key code first) and expects the
// key-downs and the characters that follow. Keys that give text without a key of their own
// come as VK_PACKET presses; a dead key is taken by the input method until the next key.
struct Press {
  KeySym sym;
  unsigned state = 0;
};
struct KeyCase {
  const char* name;
  std::vector<Press> presses;
  std::vector<WPARAM> downs;
  std::u16string chars;
};

const KeyCase key_cases[] = {
    {"a letter", {{XK_a}}, {'A'}, u"a"},
    {"a keypad digit with NumLock on", {{XK_KP_End, Mod2Mask}, {XK_KP_Left, Mod2Mask}}, {VK_NUMPAD0 + 1, VK_NUMPAD0 + 4}, u"14"},
    {"a keypad move with NumLock off", {{XK_KP_End}}, {VK_END}, u""},
    {"Delete", {{XK_Delete}}, {VK_DELETE}, u""},
    {"Shift+Tab", {{XK_Tab, ShiftMask}}, {VK_TAB}, u"\t"},
    {"Cyrillic and Greek letters", {{XK_Cyrillic_pe}, {XK_Greek_alpha}}, {VK_PACKET, VK_PACKET}, u"\u043F\u03B1"},
    {"the euro sign", {{XK_EuroSign}}, {VK_PACKET}, u"\u20AC"},
    {"a key under AltGr", {{XK_ISO_Level3_Shift}, {XK_a, Mod5Mask}}, {VK_CONTROL, 'A'}, u"a"},
    {"a dead acute and e", {{XK_dead_acute}, {XK_e}}, {VK_PACKET}, u"\u00E9"},
};

void PrintTo(const KeyCase& row, std::ostream* out) { *out << row.name; }

class DisplayX11Keys : public DisplayX11, public ::testing::WithParamInterface<KeyCase> {
 protected:
  // The key code of a symbol, put on a code that has none when the keyboard lacks it.
  static KeyCode code_of(::Display* c, KeySym sym) {
    if (KeyCode code = XKeysymToKeycode(c, sym)) return code;
    int low = 0, high = 0, per = 0;
    XDisplayKeycodes(c, &low, &high);
    KeySym* map = XGetKeyboardMapping(c, static_cast<KeyCode>(low), high - low + 1, &per);
    KeyCode spare = 0;
    for (int k = high; k >= low && !spare; --k)
      if (std::all_of(map + (k - low) * per, map + (k - low + 1) * per, [](KeySym s) { return s == NoSymbol; }))
        spare = static_cast<KeyCode>(k);
    XFree(map);
    KeySym both[2] = {sym, sym};
    XChangeKeyboardMapping(c, spare, 2, both, 1);
    XSync(c, False);
    return spare;
  }
};

TEST_P(DisplayX11Keys, SentKeyPressBecomesKeyDownThenChar) {
  const KeyCase& row = GetParam();
  X11Display* x = use_x11();
  ASSERT_TRUE(x);
  HWND top = scene();
  SetFocus(top);
  pump_for(50);
  ::Display* c = x->connection();
  for (const Press& press : row.presses) {
    XKeyEvent key{};
    key.type = KeyPress;
    key.display = c;
    key.window = x->x_window(top);
    key.root = DefaultRootWindow(c);
    key.keycode = code_of(c, press.sym);
    key.state = press.state;
    key.same_screen = True;
    XSendEvent(c, key.window, True, KeyPressMask, reinterpret_cast<XEvent*>(&key));
    XFlush(c);
    pump_for(100);
  }
  std::vector<WPARAM> downs;
  std::u16string chars;
  for (const MSG& m : received) {
    if (m.message == WM_KEYDOWN) downs.push_back(m.wParam);
    if (m.message == WM_CHAR) chars += static_cast<char16_t>(m.wParam);
  }
  EXPECT_EQ(downs, row.downs);
  EXPECT_EQ(chars, row.chars);
}

INSTANTIATE_TEST_SUITE_P(Keys, DisplayX11Keys, ::testing::ValuesIn(key_cases), [](const auto& param_info) {
  std::string name;
  for (const char* p = param_info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
});

TEST_F(DisplayX11, TheServerMovesAndClosesOurWindows) {
  X11Display* x = use_x11();
  ASSERT_TRUE(x);
  HWND top = scene();
  pump_for(50);
  // Another client (as a window manager would) moves and resizes the window.
  ::Display* other = XOpenDisplay(nullptr);
  ASSERT_TRUE(other);
  XMoveResizeWindow(other, x->x_window(top), 200, 150, 100, 80);
  XSync(other, False);
  pump_for(200);
  RECT r;
  GetWindowRect(top, &r);
  EXPECT_EQ(r, (RECT{200, 150, 300, 230}));
  GetClientRect(top, &r);
  EXPECT_EQ(r.right, 100);
  // The window manager's close button.
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = x->x_window(top);
  close.xclient.message_type = XInternAtom(other, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(other, "WM_DELETE_WINDOW", False));
  XSendEvent(other, x->x_window(top), False, NoEventMask, &close);
  XSync(other, False);
  XCloseDisplay(other);
  pump_for(200);
  EXPECT_FALSE(IsWindow(top));
}

// The server's notice of a place it gave the window before it took a later one (read after
// the window was placed again) tells of a place given up: the window keeps the later one,
// and is not resized back and forth on its way there.
TEST_F(DisplayX11, ANoticeOfAnEarlierPlaceLeavesTheLaterOne) {
  X11Display* x = use_x11();
  ASSERT_TRUE(x);
  HWND top = scene();
  pump_for(50);
  SetWindowPos(top, 0, 40, 50, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
  XSync(x->connection(), False);  // done by the server, its notice queued
  SetWindowPos(top, 0, 60, 70, 200, 150, SWP_NOZORDER | SWP_NOACTIVATE);
  sized.clear();
  pump_for(200);
  RECT r;
  GetWindowRect(top, &r);
  EXPECT_EQ(r, (RECT{60, 70, 260, 220}));
  for (const SIZE& s : sized) EXPECT_EQ(s.cx, 200);
}

// Started by the test below as another process: reads the CLIPBOARD into a file.
TEST(DisplayX11Reader, ReadsTheClipboardIntoAFile) {
  const char* out = std::getenv("ZEL_CLIPBOARD_OUT");
  if (!out) GTEST_SKIP() << "started by DisplayX11.AnotherProcessReadsOurClipboard";
  auto x = X11Display::open();
  ASSERT_TRUE(x);
  auto offered = x->foreign_clipboard();
  std::ofstream file(out, std::ios::binary);
  for (auto& [format, bytes] : offered)
    if (format == CF_UNICODETEXT) file << bytes;
}

TEST_F(DisplayX11, WindowsTakeTheirTitleAndOwnedOnesTheirOwnerAsTransient) {
  X11Display* x = use_x11();
  ASSERT_NE(x, nullptr);
  HWND owner = CreateWindowEx(0, u"Keeper", u"Zel: owner", WS_CAPTION, 10, 10, 80, 60, 0, 0, nullptr);
  HWND owned = CreateWindowEx(0, u"Keeper", u"", WS_CAPTION, 20, 20, 40, 30, owner, 0, nullptr);
  ::Window transient_for = 0;
  ASSERT_TRUE(XGetTransientForHint(x->connection(), x->x_window(owned), &transient_for));
  EXPECT_EQ(transient_for, x->x_window(owner));
  EXPECT_FALSE(XGetTransientForHint(x->connection(), x->x_window(owner), &transient_for));
  XTextProperty name{};
  ASSERT_TRUE(XGetWMName(x->connection(), x->x_window(owner), &name));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name.value), name.nitems), "Zel: owner");
  XFree(name.value);
}

TEST_F(DisplayX11, AnotherProcessReadsOurClipboard) {
  X11Display* x = use_x11();
  ASSERT_TRUE(x);
  std::u16string big;
  for (int i = 0; big.size() < (1 << 20); ++i) big += i % 64 ? u'x' : u'\u00e9';
  const std::u16string texts[] = {u"gr\u00fc\u00df \u00e9t\u00e9 \U0001F600 \u4e2d", big};
  for (const std::u16string& text : texts) {
    ClipboardContent content;
    content.kind = ClipboardContent::Kind::text;
    content.text = text;
    ASSERT_TRUE(write_clipboard(content));
    std::string path = ::testing::TempDir() + "clipboard-read.bin";
    std::remove(path.c_str());
    pid_t child = fork();
    if (child == 0) {
      setenv("ZEL_CLIPBOARD_OUT", path.c_str(), 1);
      unsetenv("ZEL_X11_TESTS");
      execl("/proc/self/exe", "reader", "--gtest_filter=DisplayX11Reader.*", static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    int64_t give_up = x->now() + 20000;
    while (waitpid(child, &status, WNOHANG) == 0 && x->now() < give_up) pump_for(10);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "reader status " << status;
    std::ifstream file(path, std::ios::binary);
    std::string got((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string want;
    for (char16_t u : text) want += static_cast<char>(u & 0xFF), want += static_cast<char>(u >> 8);
    want += std::string(2, '\0');
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
  }
}

// A post from another thread wakes one wait; a caller that leaves it in the inbox (as `wait`
// does until its deadline) then waits out its time instead of waking again at once.
TEST_F(DisplayX11, APostLeftInTheInboxWakesOneWaitOnly) {
  X11Display* x = use_x11();
  ASSERT_TRUE(x);
  std::thread([] { PostMessageFromThread(0, WM_USER, 0, 0); }).join();
  const int64_t start = x->now();
  EXPECT_TRUE(x->wait(start + 5000));
  EXPECT_LT(x->now() - start, 5000);
  int wakes = 0;
  const int64_t until = x->now() + 100;
  while (x->now() < until) {
    x->wait(until);
    ++wakes;
  }
  EXPECT_LE(wakes, 3);
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER);
}

}  // namespace
}  // namespace zel::display
