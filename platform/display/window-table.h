// The layer's state shared by its own files (not for callers): the classes, the window table,
// the queues and the input state. One thread owns it all, as the message loop does.
#pragma once
#include <cairo.h>

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/display/types.h"

namespace zel::display {

struct WindowClass {
  WNDCLASSEX info;
  ATOM atom = 0;
};

// The sunken edge that WS_EX_CLIENTEDGE puts around a window's client area and its own
// scroll bars, drawn by the layer in the window's picture.
inline constexpr LONG client_edge = 2;

struct Window {
  // Releases the surfaces and region a window still holds (a window alive when the process
  // ends included).
  Window() = default;
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  HWND id = 0;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0, ex_style = 0;
  LONG_PTR control_id = 0, user_data = 0;
  HWND parent = 0, owner = 0;
  std::vector<HWND> children;  // bottom first
  RECT rect;                   // outer rectangle in the parent's client coordinates (screen for top-levels)
  RECT insets;                 // frame widths: client = rect less these
  RECT drawn_insets;           // the part of them the layer draws in the window's picture: its
                               // own bars, a client edge around them, a top-level's menu bar
  std::u16string text;
  std::shared_ptr<void> data;
  std::shared_ptr<void> control;  // a system control's own state
  HFONT control_font = 0;          // and the font WM_SETFONT gave it
  std::vector<LONG_PTR> extra;
  // The retained client area, premultiplied ARGB: all of it, or for a large window the part
  // in view, the surface's device offset placing that part so that it is drawn on and
  // composed in client coordinates.
  cairo_surface_t* surface = nullptr;
  cairo_region_t* update = nullptr;         // invalid part of the client area
  bool erase = false;
  int64_t paint_not_before = 0;
  cairo_surface_t* layered = nullptr;       // content given by UpdateLayeredWindow
  SIZE presented{};                         // a top-level's picture size as last presented
  cairo_region_t* damage = nullptr;         // parts of that picture changed since
  BYTE layered_alpha = 255;
  // The procedure painted the whole client area opaque since the surface was made: nothing
  // beneath the window shows through it (see mark_opaque).
  bool opaque = false;
  // A child whose client area is larger than whole_surface_pixels or whole_surface_side:
  // its surface keeps the part in view.
  bool large = false;
  std::array<SCROLLINFO, 3> scroll{};  // SB_HORZ, SB_VERT, and SB_CTL for a scroll-bar control
  std::array<bool, 2> scroll_shown{};
  HMENU menu = 0;  // a top-level's bar
  // Where the children lie, by bands of rows of the client area: each band lists, bottom
  // first, the places in `children` of those that reach into it, so that composing a part
  // visits only the children of its bands. Stale once a child moves or the list changes;
  // made again when next needed.
  struct ChildBands {
    bool stale = true;
    LONG top = 0, rows = 1;  // the first band's top and each band's height
    std::vector<std::vector<uint32_t>> bands;
  };
  mutable ChildBands child_bands;
  int dispatching = 0;
  bool dying = false;      // WM_DESTROY sent: still valid, no longer destroyable
  bool destroyed = false;  // invalid to every call, freed once no procedure runs for it
  bool minimized = false;
  bool lost = false;       // the display destroyed it: it goes once it has heard WM_CLOSE

  RECT client_rect() const {  // in the parent's client coordinates
    return {rect.left + insets.left, rect.top + insets.top, rect.right - insets.right, rect.bottom - insets.bottom};
  }
  // The window's picture: its client area and what the layer draws around it; for a child its
  // whole rectangle, frame included, for a top-level its rectangle less the frame the window
  // manager draws, as a display shows it.
  RECT picture_rect() const {
    if (!top_level()) return rect;
    RECT c = client_rect();
    return {c.left - drawn_insets.left, c.top - drawn_insets.top, c.right + drawn_insets.right,
            c.bottom + drawn_insets.bottom};
  }
  LONG edge() const { return (ex_style & WS_EX_CLIENTEDGE) ? client_edge : 0; }
  bool visible() const { return (style & WS_VISIBLE) != 0; }
  bool enabled() const { return (style & WS_DISABLED) == 0; }
  bool top_level() const { return (style & WS_CHILD) == 0; }
};

struct Timer {
  HWND hwnd = 0;
  UINT_PTR id = 0;
  UINT interval = 0;
  TIMERPROC proc = nullptr;
  int64_t due = 0;
};

struct LayerState {
  std::unordered_map<std::u16string, std::shared_ptr<WindowClass>> classes;
  ATOM next_atom = 0xC000;
  std::unordered_map<HWND, std::unique_ptr<Window>> windows;
  // The windows last looked up, by the low bits of their ids (which are given in sequence):
  // a window's many lookups (a tree composed, a message dispatched) mostly end here, without
  // hashing. A window leaves it as it leaves the table.
  std::array<std::pair<HWND, Window*>, 1024> recent{};
  std::vector<HWND> top_levels;  // bottom first
  HWND next_id = 0x10000;
  std::deque<MSG> posted, input;
  bool quit = false;
  int quit_code = 0;
  std::vector<Timer> timers;
  UINT_PTR next_timer_id = 1;
  // The windows whose update region may hold a part, among which the message loop finds the
  // next WM_PAINT without walking every window; one found valid again, or gone, is dropped.
  std::unordered_set<HWND> invalid;
  MSG last;  // the last message retrieved
  HWND focus = 0, active = 0, capture = 0;
  HWND hover = 0;  // the window under the mouse
  HWND unread_press = 0;  // the window of a button press queued and not read yet
  TRACKMOUSEEVENT tracking{};
  int64_t hover_due = -1;
  POINT hover_origin;
  POINT mouse{-1, -1};
  std::array<BYTE, 256> keys{};        // as of the last input retrieved; bit 7: down, bit 0: toggled
  std::array<BYTE, 256> async_keys{};  // as input arrives
  std::array<bool, 256> swallowed{};   // keys whose coming release is queued for no window
  bool composing = false;                    // an input method's composition is open
  std::deque<std::u16string> compositions;   // the texts of queued WM_IME_COMPOSITION
  std::u16string composition;                // the text of the last one retrieved
  struct Click {
    HWND hwnd = 0;
    UINT button = 0;
    int64_t time = -1000000;
    POINT pt;
  } last_click;
};

LayerState& layer();
// The live window of an id, or null (unknown, or destroyed).
Window* window_of(HWND);
// Runs the procedure with the window kept allocated for the call.
LRESULT call_procedure(Window&, UINT, WPARAM, LPARAM);
int64_t clock_now();
// Drops what the layer holds for a destroyed window: timers, focus, capture, queued messages.
void forget_window_input(HWND);
void forget_window_messages(HWND);
// The compositor's entries. A part of a window changed on the screen: `part` in the window's
// client coordinates, clipped to its client area and to each ancestor's as composition clips
// it; null for all the window covers (a child's rectangle, a top-level's whole picture, with
// its own bars, edge and menu bar). Its top-level presents it at the next flush.
void damage_window(HWND, const RECT* part = nullptr);
// A part of a top-level's picture (picture coordinates) is to be shown again.
void damage_picture(HWND, const RECT& part);
// The window's update region may have gained a part (an invalidation, a new surface).
void note_invalid(const Window&);
// Pushes an input message (time and position stamped) for GetMessage.
void queue_input(MSG);
// Shows or hides a window's own scroll bar, which takes room from its client area.
void set_scroll_bar_shown(HWND, int bar, bool shown);
// Moves the key state of GetKeyState on as an input message is retrieved.
void apply_input_state(const MSG&);
// A mouse message queued before a window took the capture goes to that window, as the
// system aims mouse input as it comes out of the queue: a press, a drag and a release that
// arrive together end in the window that took the press.
void aim_at_capture(MSG&);
// Queues WM_MOUSEHOVER when the pointer has rested long enough over a tracked window.
void check_hover(int64_t now);
// The display moved or resized a top-level (its window manager, its user): the window takes
// the new picture rectangle and hears of it, without the display being told again.
void placed_by_display(HWND, const RECT& picture);
// What the layer draws around a window's client area changed (its bar came or went): the
// outer rectangle stays, the client area follows and the window hears WM_SIZE.
void nonclient_changed(HWND);
// Another program took the clipboard: reading asks it from now on.
void clipboard_lost();
// Releases a window's surfaces and region.
void release_surfaces(Window&);
// A window leaves the table: the notes of it waiting for a paint or a presentation go, so
// that windows made and destroyed in a loop that never idles leave nothing behind.
void forget_painting(HWND);
// A child's client area of more than `whole_surface_pixels` pixels, or with a side longer
// than `whole_surface_side` (a face larger than any screen; cairo draws nothing of a surface
// 32767 pixels high through a clip), keeps in its surface only the part in view: its client
// area within its ancestors' client areas, up to its top-level's. That part follows the
// windows as they move and resize, and what comes into view is invalid, to be painted.
// Ordinary windows keep their whole client area, whatever shows of it. A part of more than
// `surface_pixel_limit` pixels (a top-level beyond any screen) is kept empty instead of
// gigabytes: the window shows nothing.
inline constexpr int64_t whole_surface_pixels = int64_t{1} << 22, whole_surface_side = 16384;
inline constexpr int64_t surface_pixel_limit = int64_t{1} << 27;
// The client area's size changed: the retained surface follows and all of it is invalid.
void resize_surface(Window&);
// The window moved within its parent or went to another: the large windows at and below it
// keep the part of their client areas now in view.
void moved_in_parent(Window&);

}  // namespace zel::display
