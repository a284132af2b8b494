#include "platform/display/x11/x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/Xrender.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstring>

#include "platform/display/clipboard.h"
#include "platform/display/compositor.h"
#include "platform/display/input.h"
#include "platform/display/message-loop.h"
#include "platform/display/system.h"
#include "platform/display/utf16.h"
#include "platform/display/window-table.h"
#include "platform/display/window.h"

namespace zel::display {
namespace {

// Xlib's default handler ends the process on any protocol error (a focus request for a window
// the server has not mapped yet, a requestor that vanished): errors are ignored instead.
int ignore_error(::Display*, XErrorEvent*) { return 0; }

Atom atom(::Display* x, const char* name) { return XInternAtom(x, name, False); }

BYTE vk_of_keysym(KeySym k) {
  if (k >= XK_a && k <= XK_z) return static_cast<BYTE>('A' + (k - XK_a));
  if (k >= XK_A && k <= XK_Z) return static_cast<BYTE>('A' + (k - XK_A));
  if (k >= XK_0 && k <= XK_9) return static_cast<BYTE>('0' + (k - XK_0));
  if (k >= XK_F1 && k <= XK_F24) return static_cast<BYTE>(VK_F1 + (k - XK_F1));
  if (k >= XK_KP_0 && k <= XK_KP_9) return static_cast<BYTE>(VK_NUMPAD0 + (k - XK_KP_0));
  switch (k) {
    case XK_Return: case XK_KP_Enter: return VK_RETURN;
    case XK_Tab: case XK_ISO_Left_Tab: return VK_TAB;
    case XK_BackSpace: return VK_BACK;
    case XK_Escape: return VK_ESCAPE;
    case XK_space: return VK_SPACE;
    case XK_Left: case XK_KP_Left: return VK_LEFT;
    case XK_Right: case XK_KP_Right: return VK_RIGHT;
    case XK_Up: case XK_KP_Up: return VK_UP;
    case XK_Down: case XK_KP_Down: return VK_DOWN;
    case XK_Home: case XK_KP_Home: return VK_HOME;
    case XK_End: case XK_KP_End: return VK_END;
    case XK_Prior: case XK_KP_Prior: return VK_PRIOR;
    case XK_Next: case XK_KP_Next: return VK_NEXT;
    case XK_Insert: case XK_KP_Insert: return VK_INSERT;
    case XK_Delete: case XK_KP_Delete: return VK_DELETE;
    case XK_Shift_L: return VK_LSHIFT;
    case XK_Shift_R: return VK_RSHIFT;
    case XK_Control_L: return VK_LCONTROL;
    case XK_Control_R: return VK_RCONTROL;
    case XK_Alt_L: case XK_Meta_L: return VK_LMENU;
    case XK_Alt_R: case XK_Meta_R: case XK_ISO_Level3_Shift: return VK_RMENU;
    case XK_Super_L: return VK_LWIN;
    case XK_Super_R: return VK_RWIN;
    case XK_Menu: return VK_APPS;
    case XK_Caps_Lock: return VK_CAPITAL;
    case XK_Num_Lock: return VK_NUMLOCK;
    case XK_Scroll_Lock: return VK_SCROLL;
    case XK_Pause: return VK_PAUSE;
    case XK_KP_Multiply: return VK_MULTIPLY;
    case XK_KP_Add: return VK_ADD;
    case XK_KP_Subtract: return VK_SUBTRACT;
    case XK_KP_Decimal: return VK_DECIMAL;
    case XK_KP_Divide: return VK_DIVIDE;
    case XK_minus: return VK_OEM_MINUS;
    case XK_equal: return VK_OEM_PLUS;
    case XK_bracketleft: return VK_OEM_4;
    case XK_bracketright: return VK_OEM_6;
    case XK_semicolon: return VK_OEM_1;
    case XK_apostrophe: return VK_OEM_7;
    case XK_grave: return VK_OEM_3;
    case XK_backslash: return VK_OEM_5;
    case XK_comma: return VK_OEM_COMMA;
    case XK_period: return VK_OEM_PERIOD;
    case XK_slash: return VK_OEM_2;
    default: return 0;
  }
}

unsigned int x_cursor_shape(HCURSOR c) {
  switch (c) {
    case IDC_IBEAM: return XC_xterm;
    case IDC_WAIT: return XC_watch;
    case IDC_CROSS: return XC_crosshair;
    case IDC_UPARROW: return XC_sb_up_arrow;
    case IDC_SIZENWSE: return XC_bottom_right_corner;
    case IDC_SIZENESW: return XC_bottom_left_corner;
    case IDC_SIZEWE: return XC_sb_h_double_arrow;
    case IDC_SIZENS: return XC_sb_v_double_arrow;
    case IDC_SIZEALL: return XC_fleur;
    case IDC_NO: return XC_X_cursor;
    case IDC_HAND: return XC_hand2;
    case IDC_HELP: return XC_question_arrow;
    default: return XC_left_ptr;
  }
}

std::string uri_list_of(const std::vector<std::u16string>& files) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const auto& f : files) {
    out += "file://";
    for (char byte : utf8_of(f)) {
      auto b = static_cast<unsigned char>(byte);
      if (std::isalnum(b) || std::strchr("/-_.~", b))
        out += static_cast<char>(b);
      else
        out += '%', out += hex[b >> 4], out += hex[b & 15];
    }
    out += "\r\n";
  }
  return out;
}

std::vector<std::u16string> files_of_uri_list(std::string_view list) {
  std::vector<std::u16string> files;
  size_t at = 0;
  while (at < list.size()) {
    size_t end = list.find('\n', at);
    std::string_view line = list.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? list.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#' || line.substr(0, 7) != "file://") continue;
    line.remove_prefix(7);
    line = line.substr(std::min(line.find('/'), line.size()));  // a host name before the path
    std::string path;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '%' && i + 2 < line.size() && std::isxdigit(static_cast<unsigned char>(line[i + 1])) &&
          std::isxdigit(static_cast<unsigned char>(line[i + 2]))) {
        path += static_cast<char>(std::stoi(std::string(line.substr(i + 1, 2)), nullptr, 16));
        i += 2;
      } else {
        path += line[i];
      }
    }
    files.push_back(utf16_of(path));
  }
  return files;
}

// What the program's windows ask the server to tell of.
constexpr long window_events = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                               PointerMotionMask | EnterWindowMask | LeaveWindowMask | ExposureMask |
                               StructureNotifyMask | FocusChangeMask;

}  // namespace

struct X11Display::Transfer {
  ::Window requestor;
  Atom property, type;
  std::string data;
  size_t offset = 0;
  int64_t started = 0;
};

// A picture whose pixels lie in a shared memory segment the server has attached: an upload
// is a request naming a rectangle, and no pixel crosses the connection.
struct X11Display::SharedPicture {
  X11Display* display;  // null once the display has gone (the server let the segment go)
  XShmSegmentInfo info;
  XImage* image;
};

std::unique_ptr<X11Display> X11Display::open(const char* name) {
  XSetErrorHandler(ignore_error);
  ::Display* x = XOpenDisplay(name);
  if (!x) return nullptr;
  return std::unique_ptr<X11Display>(new X11Display(x));
}

X11Display::X11Display(::Display* x) : x_(x) {
  helper_ = XCreateSimpleWindow(x_, DefaultRootWindow(x_), -10, -10, 1, 1, 0, 0, 0);
  XSelectInput(x_, helper_, PropertyChangeMask);
  presented_ = atom(x_, "ZEL_PRESENTED");
  // The server tells of a change of its screen, its outputs and its monitors.
  if (int errors = 0; XRRQueryExtension(x_, &randr_events_, &errors))
    XRRSelectInput(x_, DefaultRootWindow(x_), RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask |
                                                  RROutputChangeNotifyMask | RROutputPropertyNotifyMask);
  else
    randr_events_ = -1;
}

X11Display::~X11Display() {
  for (auto& [xw, ic] : input_contexts_) XDestroyIC(ic);
  if (input_method_) XCloseIM(input_method_);
  for (auto& [hwnd, xw] : windows_) XDestroyWindow(x_, xw);
  for (auto& [shape, c] : cursors_) XFreeCursor(x_, c);
  if (gc_) XFreeGC(x_, gc_);
  for (SharedPicture* shared : shared_) shared->display = nullptr;
  XDestroyWindow(x_, helper_);
  XCloseDisplay(x_);
}

// The input method is opened at the first key pressed in one of the program's windows
// (reading the compose tables takes some 20 ms and half a megabyte, which a program nobody
// types into does not spend), in the user's locale,
// which chooses its compose sequences and its server, or in C.UTF-8 when that locale's text
// is not UTF-8 or not one Xlib knows; the runtime's own locale is put back after. An input
// method server named by XMODIFIERS comes first, Xlib's own compose tables next.
void X11Display::open_input_method() {
  input_method_tried_ = true;
  std::string kept = std::setlocale(LC_CTYPE, nullptr);
  const char* user = std::setlocale(LC_CTYPE, "");
  if (!user || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0 || !XSupportsLocale())
    std::setlocale(LC_CTYPE, "C.UTF-8");
  for (const char* modifiers : {"", "@im=none"})
    if (XSetLocaleModifiers(modifiers) && (input_method_ = XOpenIM(x_, nullptr, nullptr, nullptr))) break;
  std::setlocale(LC_CTYPE, kept.c_str());
  if (!input_method_) return;
  // The input method draws what it composes itself; a style without composing is the last resort.
  XIMStyles* styles = nullptr;
  if (XGetIMValues(input_method_, XNQueryInputStyle, &styles, nullptr) || !styles) {
    XCloseIM(input_method_);
    input_method_ = nullptr;
    return;
  }
  for (XIMStyle wanted : {XIMStyle{XIMPreeditNothing | XIMStatusNothing}, XIMStyle{XIMPreeditNone | XIMStatusNone}})
    if (!input_style_ && std::find(styles->supported_styles, styles->supported_styles + styles->count_styles,
                                   wanted) != styles->supported_styles + styles->count_styles)
      input_style_ = wanted;
  XFree(styles);
  if (!input_style_) {
    XCloseIM(input_method_);
    input_method_ = nullptr;
    return;
  }
  XIMCallback gone{reinterpret_cast<XPointer>(this), input_method_gone};
  XSetIMValues(input_method_, XNDestroyCallback, &gone, nullptr);
}

// A window's input context is made with the first key pressed in it, which has the focus
// then; that key goes through the context too, so that a composed sequence may start with it.
void X11Display::start_input_context(unsigned long xw) {
  if (!input_method_tried_) open_input_method();
  if (!input_method_ || input_contexts_.count(xw)) return;
  XIC ic = XCreateIC(input_method_, XNInputStyle, input_style_, XNClientWindow, xw, XNFocusWindow, xw, nullptr);
  if (!ic) return;
  input_contexts_[xw] = ic;
  long wanted = 0;
  XGetICValues(ic, XNFilterEvents, &wanted, nullptr);
  XSelectInput(x_, xw, window_events | wanted);
  XSetICFocus(ic);
}

// An input method server that ends takes its contexts along; keys are read without it after.
void X11Display::input_method_gone(XIM, char* self, char*) {
  auto* display = reinterpret_cast<X11Display*>(self);
  display->input_method_ = nullptr;
  display->input_contexts_.clear();
}

int64_t X11Display::now() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

HWND X11Display::hwnd_of(unsigned long xw) const {
  for (auto& [hwnd, w] : windows_)
    if (w == xw) return hwnd;
  return 0;
}

unsigned long X11Display::x_window(HWND hwnd) const {
  auto found = windows_.find(hwnd);
  return found == windows_.end() ? 0 : found->second;
}

bool X11Display::wait(int64_t deadline) {
  // XPending sends what is buffered before it reads: no flush of its own is needed.
  for (;;) {
    bool handled = false;
    // One read of the connection: the events it brought are taken from the queue, and what
    // arrives meanwhile waits for the next look (reading again would mostly find nothing).
    if (XPending(x_)) {
      do {
        XEvent e;
        XNextEvent(x_, &e);
        if (e.type == KeyPress) start_input_context(e.xkey.window);
        // The input method takes the keys of a sequence it composes, and its server's messages.
        if (!XFilterEvent(&e, None)) handle(&e);
      } while (XQLength(x_) > 0);
      handled = true;
    }
    if (focus_moved_) follow_focus();
    check_monitors();
    if (handled) return true;
    int64_t left = deadline < 0 ? -1 : std::max<int64_t>(deadline - now(), 0);
    // A look without waiting ends here: XPending has just read the connection, and posts
    // of other threads are taken from their inbox by the loop itself.
    if (left == 0) return true;
    // The monitors are read again now and then: a monitor set by hand changes no event.
    if (!monitors_.empty()) left = left < 0 ? monitors_recheck : std::min(left, monitors_recheck);
    // Posts from other threads wake the wait too.
    pollfd fds[2] = {{ConnectionNumber(x_), POLLIN, 0}, {thread_post_fd(), POLLIN, 0}};
    int ready = poll(fds, 2, static_cast<int>(std::min<int64_t>(left, 1 << 30)));
    if (ready > 0 && (fds[1].revents & POLLIN)) {
      notice_thread_posts();
      return true;
    }
    if (ready <= 0 && left >= 0) return true;
  }
}

// The server tells of a change of its screen or outputs, but not of its monitors set by
// hand (xrandr --setmonitor): the list kept is read again once it is monitors_recheck old,
// and a list read that differs is a change too.
void X11Display::check_monitors() {
  if (monitors_.empty() || now() - monitors_read_ < monitors_recheck) return;
  const std::vector<Monitor> kept = std::move(monitors_);
  monitors_.clear();
  const std::vector<Monitor> read = monitors();
  auto same = [](const Monitor& a, const Monitor& b) {
    return a.area.left == b.area.left && a.area.top == b.area.top && a.area.right == b.area.right &&
           a.area.bottom == b.area.bottom && a.dpi == b.dpi && a.primary == b.primary;
  };
  if (!std::equal(kept.begin(), kept.end(), read.begin(), read.end(), same)) monitors_changed();
}

std::vector<Monitor> X11Display::monitors() {
  if (!monitors_.empty()) return monitors_;
  monitors_read_ = now();
  std::vector<Monitor> list;
  UINT dpi = 96;
  if (const char* value = XGetDefault(x_, "Xft", "dpi")) dpi = static_cast<UINT>(std::clamp(std::atoi(value), 48, 480));
  int count = 0;
  if (XRRMonitorInfo* m = XRRGetMonitors(x_, DefaultRootWindow(x_), True, &count)) {
    for (int i = 0; i < count; ++i) {
      RECT r{m[i].x, m[i].y, m[i].x + m[i].width, m[i].y + m[i].height};
      list.push_back({r, r, dpi, m[i].primary != 0});
    }
    XRRFreeMonitors(m);
  }
  if (list.empty()) {
    RECT r{0, 0, DisplayWidth(x_, DefaultScreen(x_)), DisplayHeight(x_, DefaultScreen(x_))};
    list.push_back({r, r, dpi, true});
  }
  if (std::none_of(list.begin(), list.end(), [](const Monitor& m) { return m.primary; })) list.front().primary = true;
  // The primary first, where the engine opens a window that the screens do not place.
  std::stable_partition(list.begin(), list.end(), [](const Monitor& m) { return m.primary; });
  // Kept only while the server can say when they change.
  if (randr_events_ >= 0) monitors_ = list;
  return list;
}

void X11Display::create_window(HWND hwnd, const RECT& picture, DWORD style, DWORD ex_style) {
  XSetWindowAttributes a{};
  a.event_mask = window_events;
  a.background_pixel = BlackPixel(x_, DefaultScreen(x_));
  // Pop-ups without a caption that must not take the focus (menus, tips) stay out of the
  // window manager's hands.
  a.override_redirect = (style & WS_POPUP) && !(style & WS_CAPTION) && (ex_style & (WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE));
  ::Window xw = XCreateWindow(x_, DefaultRootWindow(x_), picture.left, picture.top,
                              static_cast<unsigned>(std::max(picture.width(), 1)),
                              static_cast<unsigned>(std::max(picture.height(), 1)), 0, CopyFromParent, InputOutput,
                              CopyFromParent, CWEventMask | CWBackPixel | CWOverrideRedirect, &a);
  windows_[hwnd] = xw;
  Atom close = atom(x_, "WM_DELETE_WINDOW");
  XSetWMProtocols(x_, xw, &close, 1);
  if (!(style & WS_THICKFRAME)) fixed_size_.insert(hwnd);
  set_size_hints(hwnd, xw, picture);
  if (const Window* w = window_of(hwnd)) {
    // An owned window stays above its owner, as the window manager keeps a transient.
    if (unsigned long owner = w->owner ? x_window(w->owner) : 0) XSetTransientForHint(x_, xw, owner);
    if (!w->text.empty()) set_title(hwnd, w->text);
  }
  set_motif_hints(xw, style);
}

// The position given, now and in every later move, is the picture's own and not that of the
// window manager's frame: the picture lands where it was put and is reported there, so that
// a position read back is the one set. A window without a sizing frame has its size as both
// its least and its largest, which the user cannot change and the program changes by
// setting them anew.
void X11Display::set_size_hints(HWND hwnd, unsigned long xw, const RECT& picture) {
  XSizeHints* hints = XAllocSizeHints();
  hints->flags = USPosition | USSize | PWinGravity;
  hints->win_gravity = StaticGravity;
  hints->x = picture.left, hints->y = picture.top;
  hints->width = std::max(picture.width(), 1), hints->height = std::max(picture.height(), 1);
  if (fixed_size_.count(hwnd)) {
    hints->flags |= PMinSize | PMaxSize;
    hints->min_width = hints->max_width = hints->width;
    hints->min_height = hints->max_height = hints->height;
  }
  XSetWMNormalHints(x_, xw, hints);
  XFree(hints);
}

// What the window manager may offer for a window, from its style as Windows reads it: a
// caption with its system menu's buttons (minimize, maximize, close, none of them without
// the system menu), a sizing frame; a window without a caption is not decorated at all.
void X11Display::set_motif_hints(unsigned long xw, DWORD style) {
  constexpr long functions = 1, decorations = 2;
  constexpr long func_resize = 2, func_move = 4, func_minimize = 8, func_maximize = 16, func_close = 32;
  constexpr long decor_border = 2, decor_resize = 4, decor_title = 8, decor_menu = 16, decor_minimize = 32,
                 decor_maximize = 64;
  long motif[5] = {decorations, 0, 0, 0, 0};
  if ((style & WS_CAPTION) == WS_CAPTION) {
    const bool menu = style & WS_SYSMENU, sizing = style & WS_THICKFRAME;
    const bool minimize = menu && (style & WS_MINIMIZEBOX), maximize = menu && sizing && (style & WS_MAXIMIZEBOX);
    motif[0] = functions | decorations;
    motif[1] = func_move | (sizing ? func_resize : 0) | (minimize ? func_minimize : 0) |
               (maximize ? func_maximize : 0) | (menu ? func_close : 0);
    motif[2] = decor_border | decor_title | (sizing ? decor_resize : 0) | (menu ? decor_menu : 0) |
               (minimize ? decor_minimize : 0) | (maximize ? decor_maximize : 0);
  }
  Atom m = atom(x_, "_MOTIF_WM_HINTS");
  XChangeProperty(x_, xw, m, m, 32, PropModeReplace, reinterpret_cast<unsigned char*>(motif), 5);
}

void X11Display::destroy_window(HWND hwnd) {
  if (unsigned long xw = x_window(hwnd)) {
    forget_window(hwnd);
    XDestroyWindow(x_, xw);
  }
}

// What the display keeps of a window, its X window itself aside.
void X11Display::forget_window(HWND hwnd) {
  auto found = windows_.find(hwnd);
  if (found == windows_.end()) return;
  if (auto ic = input_contexts_.find(found->second); ic != input_contexts_.end()) {
    XDestroyIC(ic->second);
    input_contexts_.erase(ic);
  }
  windows_.erase(found);
  fixed_size_.erase(hwnd);
  placed_at_.erase(hwnd);
}

void X11Display::place_window(HWND hwnd, const RECT& picture) {
  unsigned long xw = x_window(hwnd);
  if (!xw) return;
  // A window of fixed size takes a new one only once its hints allow it.
  if (fixed_size_.count(hwnd)) set_size_hints(hwnd, xw, picture);
  placed_at_[hwnd] = NextRequest(x_);
  XMoveResizeWindow(x_, xw, picture.left, picture.top, static_cast<unsigned>(std::max(picture.width(), 1)),
                    static_cast<unsigned>(std::max(picture.height(), 1)));
}

void X11Display::show_window(HWND hwnd, bool shown) {
  unsigned long xw = x_window(hwnd);
  if (!xw) return;
  if (shown) {
    XMapRaised(x_, xw);
    // Without a window manager nothing else gives the window the focus.
    XEvent e;
    XSync(x_, False);
    for (int i = 0; i < 100 && !XCheckTypedWindowEvent(x_, xw, MapNotify, &e); ++i) {
      pollfd fd{ConnectionNumber(x_), POLLIN, 0};
      poll(&fd, 1, 10);
    }
  } else {
    XUnmapWindow(x_, xw);
  }
}

void X11Display::set_title(HWND hwnd, std::u16string_view title) {
  unsigned long xw = x_window(hwnd);
  if (!xw) return;
  std::string utf8 = utf8_of(title);
  XChangeProperty(x_, xw, atom(x_, "_NET_WM_NAME"), atom(x_, "UTF8_STRING"), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
  XStoreName(x_, xw, utf8.c_str());
}

void X11Display::focus_window(HWND hwnd) {
  if (unsigned long xw = x_window(hwnd)) {
    XWindowAttributes a;
    if (XGetWindowAttributes(x_, xw, &a) && a.map_state == IsViewable) XSetInputFocus(x_, xw, RevertToParent, CurrentTime);
  }
}

// Focus events may be stale by the time they are read (a menu's grab released, the
// program's own focus request still on its way): acting on each would request the focus
// again and again. What counts is where the server has the focus now, asked once for the
// events at hand.
void X11Display::follow_focus() {
  focus_moved_ = false;
  ::Window focus = None;
  int revert = 0;
  XGetInputFocus(x_, &focus, &revert);
  input::display_focus(hwnd_of(focus));
}

void X11Display::grab_input(HWND hwnd, bool grab) {
  if (!grab) {
    XUngrabPointer(x_, CurrentTime);
    XUngrabKeyboard(x_, CurrentTime);
    XFlush(x_);
    return;
  }
  unsigned long xw = x_window(hwnd);
  if (!xw) return;
  // Events over the program's own windows keep going to them; the others come to this one,
  // in root coordinates as every pointer event is read.
  XGrabPointer(x_, xw, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync, GrabModeAsync,
               None, None, CurrentTime);
  XGrabKeyboard(x_, xw, True, GrabModeAsync, GrabModeAsync, CurrentTime);
  XFlush(x_);
}

namespace {

cairo_user_data_key_t shared_picture_key;
bool attach_refused = false;
int note_attach_refusal(::Display*, XErrorEvent*) {
  attach_refused = true;
  return 0;
}

}  // namespace

bool X11Display::shared_memory_usable() {
  if (shared_memory_ < 0) {
    // The server reads the pixels as cairo keeps them: 32-bit words of 8-bit red, green and
    // blue, in the host's order.
    Visual* visual = DefaultVisual(x_, DefaultScreen(x_));
    const int depth = DefaultDepth(x_, DefaultScreen(x_));
    shared_memory_ = XShmQueryExtension(x_) && visual->c_class == TrueColor && (depth == 24 || depth == 32) &&
                     visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF &&
                     ImageByteOrder(x_) == LSBFirst;
  }
  return shared_memory_ == 1;
}

cairo_surface_t* X11Display::create_picture(HWND hwnd, int width, int height) {
  if (cairo_surface_t* shared = shared_memory_usable() ? shared_picture(width, height) : nullptr) return shared;
  return Display::create_picture(hwnd, width, height);
}

cairo_surface_t* X11Display::shared_picture(int width, int height) {
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
  auto shared = std::make_unique<SharedPicture>(SharedPicture{this, {}, nullptr});
  XShmSegmentInfo& info = shared->info;
  info.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(stride) * static_cast<size_t>(height), IPC_CREAT | 0600);
  if (info.shmid < 0) return nullptr;
  info.shmaddr = static_cast<char*>(shmat(info.shmid, nullptr, 0));
  info.readOnly = True;
  // A server that cannot reach the segment (one on another machine) refuses it with an error.
  attach_refused = false;
  auto kept = XSetErrorHandler(note_attach_refusal);
  const bool attached = info.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(x_, &info);
  XSync(x_, False);
  XSetErrorHandler(kept);
  shmctl(info.shmid, IPC_RMID, nullptr);  // gone once both sides let it go
  if (attached && !attach_refused)
    shared->image = XShmCreateImage(x_, DefaultVisual(x_, DefaultScreen(x_)),
                                    static_cast<unsigned>(DefaultDepth(x_, DefaultScreen(x_))), ZPixmap, info.shmaddr,
                                    &info, static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (!shared->image || shared->image->bits_per_pixel != 32 || shared->image->bytes_per_line != stride) {
    shared_memory_ = 0;
    if (attached && !attach_refused) XShmDetach(x_, &info);
    if (shared->image) release_shared(shared.release());
    else if (info.shmaddr != reinterpret_cast<char*>(-1)) shmdt(info.shmaddr);
    return nullptr;
  }
  cairo_surface_t* picture = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(info.shmaddr),
                                                                 CAIRO_FORMAT_ARGB32, width, height, stride);
  shared_.insert(shared.get());
  cairo_surface_set_user_data(picture, &shared_picture_key, shared.release(), release_shared);
  return picture;
}

// The server lets the segment go after every upload sent before, in the connection's order.
void X11Display::release_shared(void* data) {
  auto* shared = static_cast<SharedPicture*>(data);
  if (X11Display* display = shared->display) {
    XShmDetach(display->x_, &shared->info);
    display->shared_.erase(shared);
  }
  shared->image->data = nullptr;  // the segment's
  XDestroyImage(shared->image);
  shmdt(shared->info.shmaddr);
  delete shared;
}

// The changed rectangles go to the window as they are (from shared memory when the picture
// lies there); then a property of the helper window is changed, whose notice comes back once
// the server has done all that came before it: the end of the upload, until which no other
// starts (presenting), and the pixels are not drawn over.
void X11Display::present(HWND hwnd, cairo_surface_t* picture, POINT origin, const cairo_region_t* changed) {
  unsigned long xw = x_window(hwnd);
  if (!xw) return;
  const SIZE size = picture_size(hwnd);
  if (size.cx <= 0 || size.cy <= 0) return;
  const int n = cairo_region_num_rectangles(changed);
  auto* shared = static_cast<SharedPicture*>(cairo_surface_get_user_data(picture, &shared_picture_key));
  if (shared && shared->display == this) {
    if (!gc_) gc_ = XCreateGC(x_, DefaultRootWindow(x_), 0, nullptr);
    for (int i = 0; i < n; ++i) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(changed, i, &r);
      XShmPutImage(x_, xw, gc_, shared->image, r.x - origin.x, r.y - origin.y, r.x, r.y, static_cast<unsigned>(r.width),
                   static_cast<unsigned>(r.height), False);
    }
  } else {
    cairo_surface_t* target = cairo_xlib_surface_create(x_, xw, DefaultVisual(x_, DefaultScreen(x_)), size.cx, size.cy);
    cairo_t* cr = cairo_create(target);
    for (int i = 0; i < n; ++i) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(changed, i, &r);
      cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    }
    cairo_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, picture, origin.x, origin.y);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
  }
  const long serial = ++uploads_;
  XChangeProperty(x_, helper_, presented_, XA_INTEGER, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&serial), 1);
  upload_sent_ = now();
  XFlush(x_);
}

// The server reads a shared picture as it handles the request that names it: once it has
// answered, every upload before is read, and their notices, queued by then, are dropped
// (they would tell of the end of an upload sent after).
void X11Display::finish_reading() {
  XSync(x_, False);
  struct Notice {
    ::Window helper;
    Atom atom;
  } wanted{helper_, presented_};
  auto is_notice = [](::Display*, XEvent* e, XPointer data) -> Bool {
    const auto* n = reinterpret_cast<const Notice*>(data);
    return e->type == PropertyNotify && e->xproperty.window == n->helper && e->xproperty.atom == n->atom;
  };
  XEvent notice;
  while (XCheckIfEvent(x_, &notice, is_notice, reinterpret_cast<XPointer>(&wanted))) {
  }
  upload_done_ = uploads_;
}

// The notice of an upload's end is taken as the loop reads the connection (handle), which it
// does before it presents again: looking for it here would read the connection once more.
bool X11Display::presenting() {
  if (!uploads_ || upload_done_ == uploads_) return false;
  // A server that never answers does not stop the window from being shown.
  if (upload_done_ != uploads_ && now() - upload_sent_ > upload_patience) upload_done_ = uploads_;
  return upload_done_ != uploads_;
}

// An image cursor through the render extension: its premultiplied ARGB pixels as a picture.
unsigned long X11Display::image_cursor(HCURSOR c) {
  CursorImage image = cursor_image(c);
  XRenderPictFormat* format = XRenderFindStandardFormat(x_, PictStandardARGB32);
  if (!image.argb || !format) return 0;
  auto w = static_cast<unsigned>(image.width), h = static_cast<unsigned>(image.height);
  Pixmap pixmap = XCreatePixmap(x_, DefaultRootWindow(x_), w, h, 32);
  std::vector<uint32_t> pixels(image.argb, image.argb + w * h);
  XImage* ximage = XCreateImage(x_, nullptr, 32, ZPixmap, 0, reinterpret_cast<char*>(pixels.data()),
                                w, h, 32, 0);
  GC gc = XCreateGC(x_, pixmap, 0, nullptr);
  XPutImage(x_, pixmap, gc, ximage, 0, 0, 0, 0, w, h);
  ximage->data = nullptr;  // the pixels are the vector's
  XDestroyImage(ximage);
  XFreeGC(x_, gc);
  Picture picture = XRenderCreatePicture(x_, pixmap, format, 0, nullptr);
  Cursor cursor = XRenderCreateCursor(x_, picture, static_cast<unsigned>(image.hot_x), static_cast<unsigned>(image.hot_y));
  XRenderFreePicture(x_, picture);
  XFreePixmap(x_, pixmap);
  return cursor;
}

void X11Display::set_cursor(HCURSOR c) {
  cursor_ = c;
  // System shapes are kept by their font glyph, image cursors by their handle.
  unsigned long key = cursor_image(c).argb ? 0x100000000ul | c : x_cursor_shape(c);
  auto found = cursors_.find(key);
  if (found == cursors_.end()) {
    unsigned long made = key > 0xFFFFFFFFul ? image_cursor(c) : XCreateFontCursor(x_, x_cursor_shape(c));
    if (!made) made = XCreateFontCursor(x_, XC_left_ptr);
    found = cursors_.emplace(key, made).first;
  }
  for (auto& [hwnd, xw] : windows_) XDefineCursor(x_, xw, found->second);
}

// A key press or release. Its virtual key is that of the key's first symbol, as Windows names
// a key by its place, except on the keypad, whose keys are digits or moves as NumLock reads
// them. Its text comes from the input method (or, without one, from the key's symbol): text
// without a key (the end of a composed sequence, a server's) is typed as it is; a control
// character, or none (Shift+Tab), is the virtual key's own, as Windows translates it, so that
// Delete types nothing where X gives DEL, and Ctrl+Backspace is DEL.
void X11Display::key_event(void* event) {
  XKeyEvent& e = static_cast<XEvent*>(event)->xkey;
  const bool press = e.type == KeyPress;
  char bytes[16] = {};
  KeySym sym = NoSymbol;
  const int n = XLookupString(&e, bytes, sizeof bytes, &sym, nullptr);
  const KeySym first = XLookupKeysym(&e, 0);
  BYTE vk = vk_of_keysym(IsKeypadKey(sym) || !first ? sym : first);
  if (!vk) vk = vk_of_keysym(sym);
  // AltGr is Ctrl+Alt to Windows programs, which take the characters it chooses as typed
  // text rather than as Alt's menu keys.
  if (sym == XK_ISO_Level3_Shift) input::key(VK_LCONTROL, press);
  if (!press) {
    if (vk) input::key(vk, false);
    return;
  }
  std::u32string text;
  if (auto ic = input_contexts_.find(e.window); ic != input_contexts_.end()) {
    std::string utf8(64, '\0');
    Status status = 0;
    int length = Xutf8LookupString(ic->second, &e, utf8.data(), static_cast<int>(utf8.size()), nullptr, &status);
    if (status == XBufferOverflow) {
      utf8.resize(static_cast<size_t>(length));
      length = Xutf8LookupString(ic->second, &e, utf8.data(), length, nullptr, &status);
    }
    if (status == XLookupChars || status == XLookupBoth) text = utf32_of(std::string_view(utf8.data(), static_cast<size_t>(length)));
  } else if (const auto byte = static_cast<unsigned char>(bytes[0]); n == 1 && (byte < 0x20 || byte == 0x7F)) {
    text = byte;
  } else if (sym >= 0x01000100 && sym <= 0x0110FFFF) {
    text = static_cast<char32_t>(sym - 0x01000000);
  } else if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF)) {
    text = static_cast<char32_t>(sym);  // Latin-1 symbols are their characters
  }
  const bool control = text.size() == 1 && (text[0] < 0x20 || text[0] == 0x7F);
  if (!vk) {
    if (!control) input::text(text);
  } else if (text.size() > 1) {
    input::key(vk, true, input::no_character);
    input::text(text);
  } else {
    input::key(vk, true, text.empty() || control ? 0 : text[0]);
  }
}

void X11Display::handle(void* event) {
  XEvent& e = *static_cast<XEvent*>(event);
  if (randr_events_ >= 0 && (e.type == randr_events_ + RRScreenChangeNotify || e.type == randr_events_ + RRNotify)) {
    if (e.type == randr_events_ + RRScreenChangeNotify) XRRUpdateConfiguration(&e);
    monitors_.clear();
    monitors_changed();
    return;
  }
  // The input method composes for the window that has the focus.
  if (e.type == FocusIn || e.type == FocusOut)
    if (auto ic = input_contexts_.find(e.xfocus.window); ic != input_contexts_.end())
      e.type == FocusIn ? XSetICFocus(ic->second) : XUnsetICFocus(ic->second);
  switch (e.type) {
    case KeyPress:
    case KeyRelease: key_event(event); break;
    case MappingNotify: XRefreshKeyboardMapping(&e.xmapping); break;
    case ButtonPress:
    case ButtonRelease: {
      POINT p{e.xbutton.x_root, e.xbutton.y_root};
      bool down = e.type == ButtonPress;
      switch (e.xbutton.button) {
        case 1: input::mouse_button(input::left, down, p); break;
        case 2: input::mouse_button(input::middle, down, p); break;
        case 3: input::mouse_button(input::right, down, p); break;
        case 4: if (down) input::mouse_wheel(WHEEL_DELTA, false, p); break;
        case 5: if (down) input::mouse_wheel(-WHEEL_DELTA, false, p); break;
        case 6: if (down) input::mouse_wheel(-WHEEL_DELTA, true, p); break;
        case 7: if (down) input::mouse_wheel(WHEEL_DELTA, true, p); break;
        case 8: input::mouse_button(input::x1, down, p); break;
        case 9: input::mouse_button(input::x2, down, p); break;
        default: break;
      }
      break;
    }
    case MotionNotify: input::mouse_move({e.xmotion.x_root, e.xmotion.y_root}); break;
    case LeaveNotify: input::mouse_move({e.xcrossing.x_root, e.xcrossing.y_root}); break;
    case Expose:
      if (HWND hwnd = hwnd_of(e.xexpose.window))
        damage_picture(hwnd, {e.xexpose.x, e.xexpose.y, e.xexpose.x + e.xexpose.width, e.xexpose.y + e.xexpose.height});
      break;
    case ConfigureNotify:
      if (HWND hwnd = hwnd_of(e.xconfigure.window)) {
        // A notice the server made before it took our last placement of the window tells
        // of a place given up since: the notice of the placement itself follows.
        if (auto placed = placed_at_.find(hwnd); placed != placed_at_.end() && e.xconfigure.serial < placed->second)
          break;
        int x = e.xconfigure.x, y = e.xconfigure.y;
        if (!e.xconfigure.send_event) {  // relative to a window manager's frame
          ::Window child;
          XTranslateCoordinates(x_, e.xconfigure.window, DefaultRootWindow(x_), 0, 0, &x, &y, &child);
        }
        placed_by_display(hwnd, {x, y, x + e.xconfigure.width, y + e.xconfigure.height});
      }
      break;
    case FocusIn:
    case FocusOut: focus_moved_ = true; break;
    // The program's own windows leave the table before they are destroyed: one still in it
    // was destroyed by another client, and closes as from the window manager's close box.
    case DestroyNotify:
      if (HWND hwnd = hwnd_of(e.xdestroywindow.window); hwnd && e.xdestroywindow.window == e.xdestroywindow.event) {
        forget_window(hwnd);
        input::window_lost(hwnd);
      }
      break;
    case ClientMessage:
      if (static_cast<Atom>(e.xclient.data.l[0]) == atom(x_, "WM_DELETE_WINDOW"))
        if (HWND hwnd = hwnd_of(e.xclient.window)) input::close_request(hwnd);
      break;
    case SelectionRequest: answer_selection_request(&e); break;
    case SelectionClear:
      if (e.xselectionclear.window == helper_) clipboard_lost();
      break;
    case PropertyNotify:
      if (e.xproperty.window == helper_ && e.xproperty.atom == presented_) upload_done_ = uploads_;
      else if (e.xproperty.state == PropertyDelete) continue_transfer(e.xproperty.window, e.xproperty.atom);
      break;
    default: break;
  }
}

void X11Display::own_clipboard() {
  XSetSelectionOwner(x_, atom(x_, "CLIPBOARD"), helper_, CurrentTime);
  XSync(x_, False);  // owned before any other program asks
}

std::string X11Display::selection_bytes(unsigned long target, unsigned long* type) {
  std::string out;
  *type = target;
  if (!OpenClipboard(0)) return out;
  auto text = GetClipboardData(CF_UNICODETEXT);
  auto drop = GetClipboardData(CF_HDROP);
  auto png = GetClipboardData(RegisterClipboardFormat(u"PNG"));
  if (target == atom(x_, "TARGETS")) {
    std::vector<Atom> targets{atom(x_, "TARGETS")};
    if (text) targets.insert(targets.end(), {atom(x_, "UTF8_STRING"), atom(x_, "text/plain;charset=utf-8")});
    if (drop) targets.push_back(atom(x_, "text/uri-list"));
    if (png) targets.push_back(atom(x_, "image/png"));
    out.assign(reinterpret_cast<const char*>(targets.data()), targets.size() * sizeof(Atom));
    *type = XA_ATOM;
  } else if (text && (target == atom(x_, "UTF8_STRING") || target == atom(x_, "text/plain;charset=utf-8"))) {
    out = utf8_of(utf16_of_bytes(*text));
  } else if (drop && target == atom(x_, "text/uri-list")) {
    out = uri_list_of(files_of_drop(*drop));
  } else if (png && target == atom(x_, "image/png")) {
    out = *png;
  } else {
    *type = None;
  }
  CloseClipboard();
  return out;
}

void X11Display::answer_selection_request(void* event) {
  XSelectionRequestEvent& r = static_cast<XEvent*>(event)->xselectionrequest;
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.requestor = r.requestor;
  reply.selection = r.selection;
  reply.target = r.target;
  reply.time = r.time;
  reply.property = None;
  Atom property = r.property ? r.property : r.target;
  unsigned long type = None;
  std::string data = r.selection == atom(x_, "CLIPBOARD") ? selection_bytes(r.target, &type) : std::string();
  if (type != None) {
    // Larger than a request can carry: sent in steps as the requestor deletes each one.
    long most = XExtendedMaxRequestSize(x_) ? XExtendedMaxRequestSize(x_) : XMaxRequestSize(x_);
    size_t step = std::min<size_t>(static_cast<size_t>(most), 1 << 16) * 4 / 2;
    if (type == XA_ATOM) {
      XChangeProperty(x_, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size() / sizeof(Atom)));
    } else if (data.size() > step) {
      XSelectInput(x_, r.requestor, PropertyChangeMask);
      long size = static_cast<long>(data.size());
      XChangeProperty(x_, r.requestor, property, atom(x_, "INCR"), 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&size), 1);
      transfers_.push_back(std::make_unique<Transfer>(Transfer{r.requestor, property, type, std::move(data), 0, now()}));
    } else {
      XChangeProperty(x_, r.requestor, property, type, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    }
    reply.property = property;
  }
  XSendEvent(x_, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
  XFlush(x_);
}

void X11Display::continue_transfer(unsigned long requestor, unsigned long property) {
  auto found = std::find_if(transfers_.begin(), transfers_.end(), [&](const auto& t) {
    return t->requestor == requestor && t->property == property;
  });
  if (found == transfers_.end()) return;
  Transfer& t = **found;
  size_t step = 1 << 16;
  size_t n = std::min(step, t.data.size() - t.offset);
  XChangeProperty(x_, t.requestor, t.property, t.type, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(t.data.data() + t.offset), static_cast<int>(n));
  t.offset += n;
  if (n == 0) {
    XSelectInput(x_, t.requestor, NoEventMask);
    transfers_.erase(found);
  }
  XFlush(x_);
}

bool X11Display::read_selection(unsigned long target, std::string* out) {
  Atom clipboard = atom(x_, "CLIPBOARD"), into = atom(x_, "ZEL_SELECTION"), incr = atom(x_, "INCR");
  XDeleteProperty(x_, helper_, into);
  XConvertSelection(x_, clipboard, target, into, helper_, CurrentTime);
  XFlush(x_);
  int64_t give_up = now() + clipboard_read_timeout;
  auto wait_for = [&](auto matches, XEvent* e) {
    for (;;) {
      if (XCheckIfEvent(x_, e, matches, reinterpret_cast<XPointer>(this))) return true;
      int64_t left = give_up - now();
      if (left <= 0) return false;
      pollfd fd{ConnectionNumber(x_), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(std::min<int64_t>(left, 50)));
    }
  };
  auto is_notify = [](::Display*, XEvent* e, XPointer self) -> Bool {
    return e->type == SelectionNotify && e->xselection.requestor == reinterpret_cast<X11Display*>(self)->helper_;
  };
  auto is_new_value = [](::Display*, XEvent* e, XPointer self) -> Bool {
    const auto* display = reinterpret_cast<X11Display*>(self);
    return e->type == PropertyNotify && e->xproperty.window == display->helper_ &&
           e->xproperty.atom == atom(display->x_, "ZEL_SELECTION") && e->xproperty.state == PropertyNewValue;
  };
  XEvent e;
  if (!wait_for(is_notify, &e) || e.xselection.property == None) return false;
  auto take = [&](Atom* type) -> std::optional<std::string> {
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x_, helper_, into, 0, static_cast<long>(clipboard_read_limit / 4), True, AnyPropertyType,
                           type, &format, &count, &after, &data) != Success)
      return std::nullopt;
    size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
    std::string bytes(reinterpret_cast<char*>(data), data ? count * unit : 0);
    if (data) XFree(data);
    if (after) return std::nullopt;  // beyond the bound
    return bytes;
  };
  Atom type = None;
  auto first = take(&type);
  if (!first) return false;
  if (type != incr) {
    *out = std::move(*first);
    return true;
  }
  out->clear();
  for (;;) {
    if (!wait_for(is_new_value, &e)) return false;
    auto part = take(&type);
    if (!part) return false;
    if (type == None) continue;  // a notice from before the transfer began
    if (part->empty()) return true;  // an empty step ends it
    if (out->size() + part->size() > clipboard_read_limit) return false;
    *out += *part;
  }
}

std::vector<std::pair<UINT, std::string>> X11Display::foreign_clipboard() {
  std::vector<std::pair<UINT, std::string>> offered;
  ::Window owner = XGetSelectionOwner(x_, atom(x_, "CLIPBOARD"));
  if (owner == None || owner == helper_) return offered;
  std::string bytes;
  if (read_selection(atom(x_, "UTF8_STRING"), &bytes))
    offered.push_back({CF_UNICODETEXT, bytes_of(utf16_of(bytes)) + std::string(2, '\0')});
  else if (read_selection(atom(x_, "text/uri-list"), &bytes))
    offered.push_back({CF_HDROP, file_drop_of(files_of_uri_list(bytes))});
  else if (read_selection(atom(x_, "image/png"), &bytes))
    offered.push_back({RegisterClipboardFormat(u"PNG"), bytes});
  return offered;
}

}  // namespace zel::display
