/*
 * Keeps the table of windows and their classes, and creates, places, shows, reparents and destroys
 * windows. CreateWindowEx enters a window in the table and its sibling list before its procedure
 * runs; DestroyWindow unlinks it, sends WM_DESTROY down the tree and frees it. Rectangles are
 * relative to the parent's client area, so screen positions are summed up the parents. Procedures
 * run in the middle of these functions and may destroy the window at hand, so a Window pointer
 * needed after such a call has to be fetched again with window_of. DefWindowProc turns
 * WM_WINDOWPOSCHANGED into WM_SIZE and WM_MOVE.
 */
#include "platform/display/window.h"

#include <algorithm>
#include <map>

#include "platform/display/compositor.h"
#include "platform/display/display.h"
#include "platform/display/system.h"
#include "platform/display/input.h"
#include "platform/display/menu.h"
#include "platform/display/message-loop.h"
#include "platform/display/scroll-bar.h"
#include "platform/display/window-table.h"

namespace zel::display {
namespace {

// Frame widths of the drawn-by-us frame (the X11 window manager draws its own; these are
// what AdjustWindowRectEx and the headless display report).
constexpr LONG caption_height = 23, thick_frame = 4, thin_border = 1, scroll_bar = 17;

// Works out the frame from the style bits alone. A thick frame wins over a thin border, and a
// client edge adds to either: WS_THICKFRAME with WS_CAPTION gives 4 at the sides and bottom and 27
// at the top, or 6 and 29 with WS_EX_CLIENTEDGE.
RECT frame_insets(DWORD style, DWORD ex_style) {
  RECT r;
  LONG side = 0;
  if (style & WS_THICKFRAME)
    side = thick_frame;
  else if (style & (WS_BORDER | WS_DLGFRAME))
    side = thin_border;
  if (ex_style & WS_EX_CLIENTEDGE) side += client_edge;
  r.left = r.right = r.bottom = r.top = side;
  // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so both bits are compared; a test for either
  // bit would give a plain bordered window a caption.
  if ((style & WS_CAPTION) == WS_CAPTION) r.top += caption_height;
  return r;
}

// Recomputes both inset rectangles from the style, menu and scroll bars. The client edge reaches
// insets by way of frame_insets, so adding it there again would count it twice. A borderless
// window with a client edge, a vertical bar and no menu bar gets 2, 2, 19, 2 in both.
void update_insets(Window& w) {
  w.insets = frame_insets(w.style, w.ex_style);
  const LONG edge = w.edge();  // counted in the frame already
  const LONG menu = menu_bar_height(w);
  const LONG right = w.scroll_shown[SB_VERT] ? scroll_bar : 0, bottom = w.scroll_shown[SB_HORZ] ? scroll_bar : 0;
  w.drawn_insets = {edge, menu + edge, right + edge, bottom + edge};
  w.insets.top += menu;
  w.insets.right += right;
  w.insets.bottom += bottom;
}

// The largest size a top-level window takes for a rectangle of `width` by `height`: the
// desktop with a frame around it, as the system keeps it, unless the window's procedure,
// asked with WM_GETMINMAXINFO when the rectangle is larger, allows more. A window not yet
// made has no procedure to ask.
SIZE largest_size(Window& w, int width, int height) {
  MINMAXINFO info{};
  info.ptMaxSize = info.ptMaxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
  // The procedure is asked only for a size beyond the default limit, and only once the table holds
  // this very window, which is not yet so at CreateWindowEx's first set_rect.
  if ((width > info.ptMaxTrackSize.x || height > info.ptMaxTrackSize.y) && window_of(w.id) == &w)
    call_procedure(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  return {info.ptMaxTrackSize.x, info.ptMaxTrackSize.y};
}

// Places the window's rectangle within the coordinates a window takes, its client origin
// and size included; a top-level window is no larger than its largest size.
void set_rect(Window& w, int x, int y, int width, int height) {
  x = std::clamp(x, -coordinate_limit, coordinate_limit - static_cast<int>(w.insets.left));
  y = std::clamp(y, -coordinate_limit, coordinate_limit - static_cast<int>(w.insets.top));
  const SIZE most = w.top_level() ? largest_size(w, width, height) : SIZE{coordinate_limit, coordinate_limit};
  // The limit may come from the window's procedure and be negative or huge; it is brought into 0
  // to coordinate_limit first, as std::clamp needs a lower bound not above its upper one.
  width = std::clamp(width, 0, std::clamp(static_cast<int>(most.cx), 0, coordinate_limit));
  height = std::clamp(height, 0, std::clamp(static_cast<int>(most.cy), 0, coordinate_limit));
  const RECT placed{x, y, x + width, y + height};
  if (placed != w.rect)
    if (const Window* parent = w.parent ? window_of(w.parent) : nullptr) parent->child_bands.stale = true;
  w.rect = placed;
}

// The list that holds `w` among its siblings, taken to be changed.
std::vector<HWND>& siblings_of(Window& w) {
  if (!w.parent) return layer().top_levels;
  Window* parent = window_of(w.parent);
  parent->child_bands.stale = true;
  return parent->children;
}

void unlink(Window& w) {
  auto& list = siblings_of(w);
  list.erase(std::remove(list.begin(), list.end(), w.id), list.end());
}

// Adds up the rectangle corner and insets of the window and its ancestors, as a rectangle is
// measured from the parent's client origin. A child at (10, 10) without a frame, in a top-level at
// (100, 100) with insets 4 and 27, has its origin at (114, 137).
POINT client_origin(const Window& w) {  // on the screen
  POINT p{w.rect.left + w.insets.left, w.rect.top + w.insets.top};
  for (HWND p_id = w.parent; p_id;) {
    const Window* p_w = window_of(p_id);
    p.x += p_w->rect.left + p_w->insets.left;
    p.y += p_w->rect.top + p_w->insets.top;
    p_id = p_w->parent;
  }
  return p;
}

// Sends WM_DESTROY to a parent before its children, which can still be looked up then. The child
// list is copied because a procedure may destroy children meanwhile; window_of then skips those.
void send_destroy(Window& w) {
  w.dying = true;
  call_procedure(w, WM_DESTROY, 0, 0);
  for (HWND child : std::vector<HWND>(w.children))
    if (Window* c = window_of(child)) send_destroy(*c);
}

// Picks the cache slot by the low ten bits of the id, which works because the array's size is a
// power of two. Ids 0x10000 and 0x10400 share slot 0, and the later lookup displaces the earlier.
std::pair<HWND, Window*>& recent_slot(HWND id) {
  auto& recent = layer().recent;
  return recent[id & (recent.size() - 1)];
}

// Frees a window after its children, or merely marks it destroyed while a procedure still runs for
// it; ~Kept then calls this again to finish. It searches the table directly, since window_of no
// longer returns a window marked destroyed.
void free_tree(HWND id) {
  auto& table = layer().windows;
  auto found = table.find(id);
  if (found == table.end()) return;
  Window& w = *found->second;
  for (HWND child : std::vector<HWND>(w.children)) free_tree(child);
  w.children.clear();
  w.child_bands = {};
  w.destroyed = true;
  if (w.dispatching > 0) return;  // finished when the procedure returns
  // Called directly and not through call_procedure: a Kept around this call would find the window
  // destroyed and its count back at zero, and enter free_tree again. While an exception unwinds
  // through ~Kept the procedure is not run.
  if (w.proc && !std::uncaught_exceptions()) w.proc(w.id, WM_NCDESTROY, 0, 0);
  release_surfaces(w);
  forget_painting(id);
  // The slot holds a bare pointer, so it is emptied before the table frees the window.
  if (auto& recent = recent_slot(id); recent.first == id) recent = {};
  table.erase(found);
}

// Keeps a window allocated while a procedure runs for it; a window destroyed meanwhile is
// freed when the last such call returns.
struct Kept {
  Window& w;
  explicit Kept(Window& window) : w(window) { ++w.dispatching; }
  ~Kept() {
    // A window destroyed in its own WM_CLOSE shows the order: that call holds the count at 1, so
    // free_tree marks the window and returns; here the count reaches 0 and the window is freed,
    // with WM_NCDESTROY.
    if (--w.dispatching == 0 && w.destroyed) free_tree(w.id);
  }
  Kept(const Kept&) = delete;
  Kept& operator=(const Kept&) = delete;
};

// The key of a class name in the class table: class names compare without regard to ASCII
// case, as the system's do.
std::u16string class_key(std::u16string_view name) {
  std::u16string key(name);
  for (char16_t& c : key)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return key;
}

}  // namespace

LayerState& layer() {
  static LayerState state;
  return state;
}

// Looks in the cache slot first and falls back to the table, filling the slot. A destroyed window
// may stay in both until its last call returns, hence the test at the end. Id 0 matches an empty
// slot, so the null pointer there sends it on to the table.
Window* window_of(HWND id) {
  auto& recent = recent_slot(id);
  if (recent.first != id || !recent.second) {
    auto& table = layer().windows;
    auto found = table.find(id);
    if (found == table.end()) return nullptr;
    recent = {id, found->second.get()};
  }
  return recent.second->destroyed ? nullptr : recent.second;
}

// Runs the window's own procedure, or DefWindowProc where there is none. A window destroyed during
// the call may be freed as this returns, so a caller that goes on with it has to fetch it again by
// its id.
LRESULT call_procedure(Window& w, UINT message, WPARAM wp, LPARAM lp) {
  Kept kept(w);
  return w.proc ? w.proc(w.id, message, wp, lp) : DefWindowProc(w.id, message, wp, lp);
}

ATOM RegisterClassEx(const WNDCLASSEX& info) {
  auto& classes = layer().classes;
  const std::u16string key = class_key(info.lpszClassName);
  if (key.empty() || classes.count(key)) return 0;
  auto cls = std::make_shared<WindowClass>();
  cls->info = info;
  cls->atom = layer().next_atom++;
  classes.emplace(key, cls);
  return cls->atom;
}

// Windows hold their class by shared_ptr, so those already made keep it; the name merely no longer
// serves to create more.
BOOL UnregisterClass(std::u16string_view name) { return layer().classes.erase(class_key(name)) ? 1 : 0; }

BOOL GetClassInfoEx(std::u16string_view name, WNDCLASSEX* out) {
  auto& classes = layer().classes;
  auto found = classes.find(class_key(name));
  if (found == classes.end()) return 0;
  if (out) *out = found->second->info;
  return 1;
}

std::u16string GetClassName(HWND id) {
  const Window* w = window_of(id);
  return w && w->cls ? w->cls->info.lpszClassName : std::u16string();
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  Window* w = window_of(hwnd);
  if (!proc) return 0;
  if (!w) return proc(hwnd, message, wp, lp);
  Kept kept(*w);
  return proc(hwnd, message, wp, lp);
}

// Returns the new id, or 0 if the class or parent is unknown, a child lacks a parent, the
// procedure refuses, or the window is destroyed before creation ends. The window enters the table
// before its procedure runs, because calls made from there find it by id.
HWND CreateWindowEx(DWORD ex_style, std::u16string_view class_name, std::u16string_view title, DWORD style,
                    int x, int y, int width, int height, HWND parent, UINT_PTR menu_or_id, void* param) {
  auto& state = layer();
  auto found = state.classes.find(class_key(class_name));
  if (found == state.classes.end()) return 0;
  Window* parent_w = parent ? window_of(parent) : nullptr;
  if (parent && !parent_w) return 0;
  if ((style & WS_CHILD) && !parent_w) return 0;
  if (x == CW_USEDEFAULT) x = y = 100;
  if (width == CW_USEDEFAULT) width = 640, height = 480;
  auto owned = std::make_unique<Window>();
  Window& w = *owned;
  w.id = state.next_id++;
  w.cls = found->second;
  w.proc = w.cls->info.lpfnWndProc;
  // Made hidden whatever was asked; ShowWindow at the end then sees a change and sends
  // WM_SHOWWINDOW.
  w.style = style & ~WS_VISIBLE;
  w.ex_style = ex_style;
  if (style & WS_CHILD) {
    w.parent = parent;
    w.control_id = static_cast<LONG_PTR>(menu_or_id);
  } else {
    w.owner = parent_w ? GetAncestor(parent, GA_ROOT) : 0;
    w.menu = static_cast<HMENU>(menu_or_id);
  }
  w.text = std::u16string(title);
  // Rounds the byte count up to 8-byte slots: 12 bytes give 2 slots, and a negative count gives
  // none.
  w.extra.assign(static_cast<size_t>(std::max(w.cls->info.cbWndExtra, 0) + 7) / 8, 0);
  w.scroll_shown = {(style & WS_HSCROLL) != 0, (style & WS_VSCROLL) != 0};
  // Needs the styles, menu and scroll_shown set above, and comes before set_rect, which reads the
  // insets.
  update_insets(w);
  set_rect(w, x, y, width, height);
  HWND id = w.id;
  state.windows.emplace(id, std::move(owned));
  siblings_of(w).push_back(id);
  resize_surface(w);
  if (w.top_level()) current_display().create_window(id, w.picture_rect(), w.style, w.ex_style);

  CREATESTRUCT create{param, parent, menu_or_id, w.rect.left, w.rect.top, w.rect.width(), w.rect.height(),
                      style, ex_style, title, class_name};
  LPARAM lp = reinterpret_cast<LPARAM>(&create);
  // A 0 from WM_NCCREATE or a -1 from WM_CREATE calls creation off; DestroyWindow then undoes the
  // table entry, the sibling link and the display's window.
  if (!call_procedure(w, WM_NCCREATE, 0, lp) || call_procedure(w, WM_CREATE, 0, lp) == -1) {
    DestroyWindow(id);
    return 0;
  }
  Window* again = window_of(id);
  if (!again) return 0;
  // Made before its procedure could answer WM_GETMINMAXINFO, a top-level window was kept
  // within the system's largest size: a larger one asked for is tried again.
  if (again->top_level() && (again->rect.width() < width || again->rect.height() < height)) {
    set_rect(*again, again->rect.left, again->rect.top, width, height);
    resize_surface(*again);
    current_display().place_window(id, again->picture_rect());
  }
  RECT client = again->client_rect();
  call_procedure(*again, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.width(), client.height()));
  if ((again = window_of(id))) call_procedure(*again, WM_MOVE, 0, MAKELPARAM(client.left, client.top));
  if ((style & WS_VISIBLE) && window_of(id)) ShowWindow(id, SW_SHOW);
  return window_of(id) ? id : 0;
}

BOOL DestroyWindow(HWND id) {
  Window* w = window_of(id);
  if (!w || w->dying) return 0;
  auto& state = layer();
  // Works on a copy, as destroying an owned window changes the list. Procedures run meanwhile may
  // take this window along, hence the new lookup after the loop.
  for (HWND other : std::vector<HWND>(state.top_levels))
    if (Window* o = window_of(other); o && o->owner == id) DestroyWindow(other);
  if (!(w = window_of(id))) return 0;
  if (w->top_level()) current_display().destroy_window(id);
  HWND parent = w->parent;
  const RECT area = w->rect;
  // An owned window that goes while active hands the activation back to its owner.
  HWND owner = state.active == id ? w->owner : 0;
  unlink(*w);
  // The bar goes with its window, as the system destroys it.
  if (HMENU bar = w->menu) DestroyMenu(bar);
  w->dying = true;  // a DestroyWindow from inside WM_DESTROY does nothing
  send_destroy(*w);
  // Gathers the window and its descendants level by level while they can still be found; an index
  // survives the growth of the vector, where iterators would not. Input and messages are dropped
  // after WM_DESTROY, so that what a handler posted goes as well.
  std::vector<HWND> tree{id};
  for (size_t i = 0; i < tree.size(); ++i)
    if (Window* t = window_of(tree[i])) tree.insert(tree.end(), t->children.begin(), t->children.end());
  for (HWND t : tree) {
    forget_window_input(t);
    forget_window_messages(t);
  }
  free_tree(id);
  if (parent) damage_window(parent, &area);
  if (owner && window_of(owner) && !layer().active) SetActiveWindow(owner);
  return 1;
}

BOOL IsWindow(HWND id) { return window_of(id) ? 1 : 0; }

BOOL IsWindowVisible(HWND id) {
  for (Window* w = window_of(id); w; w = window_of(w->parent)) {
    if (!w->visible()) return 0;
    if (!w->parent) return 1;
  }
  return 0;
}

BOOL IsWindowEnabled(HWND id) {
  Window* w = window_of(id);
  return w && w->enabled() ? 1 : 0;
}

BOOL IsChild(HWND parent, HWND id) {
  for (Window* w = window_of(id); w && w->parent; w = window_of(w->parent))
    if (w->parent == parent) return 1;
  return 0;
}

BOOL ShowWindow(HWND id, int command) {
  Window* w = window_of(id);
  if (!w) return 0;
  BOOL was = w->visible() ? 1 : 0;
  bool show = command != SW_HIDE;
  bool minimize = command == SW_MINIMIZE || command == SW_SHOWMINIMIZED;
  if (show != w->visible()) {
    w->style = show ? (w->style | WS_VISIBLE) : (w->style & ~WS_VISIBLE);
    call_procedure(*w, WM_SHOWWINDOW, show ? 1 : 0, 0);
    if (!(w = window_of(id))) return was;
    if (w->top_level()) current_display().show_window(id, show);
  }
  if (minimize != w->minimized) {
    w->minimized = minimize;
    RECT c = w->client_rect();
    call_procedure(*w, WM_SIZE, minimize ? SIZE_MINIMIZED : SIZE_RESTORED, MAKELPARAM(c.width(), c.height()));
    if (!(w = window_of(id))) return was;
  }
  if (show && w->top_level() && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE && !minimize &&
      !(w->ex_style & WS_EX_NOACTIVATE))
    SetActiveWindow(id);
  if (!show) forget_window_input(id);
  damage_window(id);
  return was;
}

BOOL EnableWindow(HWND id, BOOL enable) {
  Window* w = window_of(id);
  if (!w) return 0;
  BOOL was_disabled = w->enabled() ? 0 : 1;
  // Equal values mean a change is due: enable 1 with was_disabled 1 enables, 0 with 0 disables.
  // Otherwise the style is left alone and no WM_ENABLE is sent.
  if (enable == was_disabled) {
    w->style = enable ? (w->style & ~WS_DISABLED) : (w->style | WS_DISABLED);
    if (!enable) {
      auto& state = layer();
      if (state.focus == id || IsChild(id, state.focus)) SetFocus(0);
      if (state.capture == id) ReleaseCapture();
    }
    if ((w = window_of(id))) call_procedure(*w, WM_ENABLE, enable ? 1 : 0, 0);
  }
  return was_disabled;
}

HWND SetParent(HWND id, HWND parent) {
  Window* w = window_of(id);
  Window* p = parent ? window_of(parent) : nullptr;
  // Moving a window under itself or a descendant would close a ring of parents, and walks such as
  // GetAncestor's would not end.
  if (!w || (parent && !p) || parent == id || IsChild(id, parent)) return 0;
  HWND old = w->parent;
  const RECT area = w->rect;
  bool was_top = w->top_level();
  // Unlinked while w->parent still names the old list, and linked again after it has changed, as
  // siblings_of picks the list by that field. The window lands on top of its new siblings.
  unlink(*w);
  if (was_top && parent) current_display().destroy_window(id);
  w->parent = parent;
  if (parent) {
    w->style = (w->style | WS_CHILD) & ~WS_POPUP;
  } else {
    w->style &= ~WS_CHILD;
  }
  siblings_of(*w).push_back(id);
  moved_in_parent(*w);
  if (!w->top_level() && was_top) {
  } else if (w->top_level() && !was_top) {
    current_display().create_window(id, w->picture_rect(), w->style, w->ex_style);
    if (w->visible()) current_display().show_window(id, true);
  }
  if (old) damage_window(old, &area);
  damage_window(id);
  // A former top-level has no old parent, so 0 is returned for it on success too.
  return old ? old : 0;
}

HWND GetParent(HWND id) {
  Window* w = window_of(id);
  if (!w) return 0;
  return w->parent ? w->parent : w->owner;
}

HWND GetAncestor(HWND id, UINT flags) {
  Window* w = window_of(id);
  if (!w) return 0;
  if (flags == GA_PARENT) return w->parent;
  while (w->parent) w = window_of(w->parent);
  if (flags == GA_ROOTOWNER)
    while (w->owner && window_of(w->owner)) w = window_of(w->owner);
  return w->id;
}

std::vector<HWND> ChildWindows(HWND parent) {
  if (!parent) return layer().top_levels;
  Window* w = window_of(parent);
  return w ? w->children : std::vector<HWND>{};
}

LONG_PTR GetWindowLongPtr(HWND id, int index) {
  Window* w = window_of(id);
  if (!w) return 0;
  switch (index) {
    case GWL_STYLE: return w->style;
    case GWL_EXSTYLE: return w->ex_style;
    case GWLP_ID: return w->control_id;
    case GWLP_USERDATA: return w->user_data;
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    default:
      // Extra storage is addressed by byte offset in 8-byte steps: 16 is the third slot, while 12,
      // an unlisted negative index or an offset past the end gives 0.
      if (index < 0 || index % 8 || static_cast<size_t>(index / 8) >= w->extra.size()) return 0;
      return w->extra[static_cast<size_t>(index / 8)];
  }
}

LONG_PTR SetWindowLongPtr(HWND id, int index, LONG_PTR value) {
  Window* w = window_of(id);
  if (!w) return 0;
  LONG_PTR old = GetWindowLongPtr(id, index);
  switch (index) {
    case GWL_STYLE:
      w->style = static_cast<DWORD>(value);
      update_insets(*w);
      break;
    case GWL_EXSTYLE:
      w->ex_style = static_cast<DWORD>(value);
      update_insets(*w);
      break;
    case GWLP_ID: w->control_id = value; break;
    case GWLP_USERDATA: w->user_data = value; break;
    case GWLP_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); break;
    default:
      if (index < 0 || index % 8 || static_cast<size_t>(index / 8) >= w->extra.size()) return 0;
      w->extra[static_cast<size_t>(index / 8)] = value;
  }
  return old;
}

void SetWindowData(HWND id, std::shared_ptr<void> data) {
  if (Window* w = window_of(id)) w->data = std::move(data);
}

std::shared_ptr<void> GetWindowDataPtr(HWND id) {
  Window* w = window_of(id);
  return w ? w->data : nullptr;
}

namespace {

// The text itself, as DefWindowProc sets it.
BOOL store_text(HWND id, std::u16string_view text) {
  Window* w = window_of(id);
  if (!w) return 0;
  // SetWindowText ends here by way of WM_SETTEXT and DefWindowProc; calling it from this place
  // would send the message again without end.
  w->text = std::u16string(text);
  if (w->top_level()) current_display().set_title(id, text);
  return 1;
}

}  // namespace

// Through the window's procedure, so that a control sees its text change.
BOOL SetWindowText(HWND id, std::u16string_view text) {
  if (!window_of(id)) return 0;
  const std::u16string copy(text);  // the message carries a NUL-ended text
  return SendMessage(id, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(copy.c_str())) ? 1 : 0;
}

std::u16string GetWindowText(HWND id) {
  if (!window_of(id)) return {};
  // One unit more than the reported length holds the NUL. For "abc" the buffer has 4 units,
  // WM_GETTEXT returns 3 and the text is cut to 3; the clamps keep a procedure's negative or
  // excessive answer within bounds.
  std::u16string text(static_cast<size_t>(std::max<LRESULT>(SendMessage(id, WM_GETTEXTLENGTH, 0, 0), 0)) + 1, u'\0');
  const LRESULT copied = SendMessage(id, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(std::clamp<LRESULT>(copied, 0, static_cast<LRESULT>(text.size()) - 1)));
  return text;
}

int GetWindowTextLength(HWND id) {
  return window_of(id) ? static_cast<int>(SendMessage(id, WM_GETTEXTLENGTH, 0, 0)) : 0;
}

BOOL GetWindowRect(HWND id, RECT* out) {
  Window* w = window_of(id);
  if (!w || !out) return 0;
  POINT o = client_origin(*w);
  *out = {o.x - w->insets.left, o.y - w->insets.top, o.x - w->insets.left + w->rect.width(),
          o.y - w->insets.top + w->rect.height()};
  return 1;
}

BOOL GetClientRect(HWND id, RECT* out) {
  Window* w = window_of(id);
  if (!w || !out) return 0;
  // A window smaller than its frame and bars has a negative size here, which is reported as 0.
  RECT c = w->client_rect();
  *out = {0, 0, std::max(c.width(), 0), std::max(c.height(), 0)};
  return 1;
}

BOOL ClientToScreen(HWND id, POINT* p) {
  Window* w = window_of(id);
  if (!w || !p) return 0;
  POINT o = client_origin(*w);
  p->x += o.x;
  p->y += o.y;
  return 1;
}

BOOL ScreenToClient(HWND id, POINT* p) {
  Window* w = window_of(id);
  if (!w || !p) return 0;
  POINT o = client_origin(*w);
  p->x -= o.x;
  p->y -= o.y;
  return 1;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  POINT a, b;
  if (from) ClientToScreen(from, &a);
  if (to) ClientToScreen(to, &b);
  // The shift between the two client origins: from (104, 127) to (50, 60) it is (54, 67), added to
  // the points and returned packed in one value.
  int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; i < count; ++i) points[i].x += dx, points[i].y += dy;
  return static_cast<int>(MAKELPARAM(dx, dy));
}

BOOL MoveWindow(HWND id, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(id, 0, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL SetWindowPos(HWND id, HWND insert_after, int x, int y, int width, int height, UINT flags) {
  Window* w = window_of(id);
  if (!w) return 0;
  if (flags & SWP_NOMOVE) x = w->rect.left, y = w->rect.top;
  if (flags & SWP_NOSIZE) width = w->rect.width(), height = w->rect.height();
  RECT old = w->rect;
  if (flags & SWP_FRAMECHANGED) update_insets(*w);
  set_rect(*w, x, y, width, height);
  // Reads back what set_rect allowed, so that the comparison, the display and the message below
  // use the real placement.
  x = w->rect.left, y = w->rect.top, width = w->rect.width(), height = w->rect.height();
  if (!(flags & SWP_NOZORDER)) {
    auto& list = siblings_of(*w);
    list.erase(std::remove(list.begin(), list.end(), id), list.end());
    if (insert_after == HWND_BOTTOM) {
      list.insert(list.begin(), id);
    } else if (insert_after == HWND_TOP || insert_after == HWND_TOPMOST || insert_after == HWND_NOTOPMOST) {
      list.push_back(id);
    } else {
      // With children A, B, C from the bottom, putting C after B takes C out and inserts it before
      // B: A, C, B. If insert_after is not in this list, the window goes on top.
      auto at = std::find(list.begin(), list.end(), insert_after);
      list.insert(at == list.end() ? list.end() : at, id);  // just below insert_after
    }
  }
  // A changed frame can alter the client area within the same outer rectangle, so it counts as a
  // resize.
  bool resized = old.width() != width || old.height() != height || (flags & SWP_FRAMECHANGED);
  if (resized)
    resize_surface(*w);
  else if (old.left != x || old.top != y)
    moved_in_parent(*w);
  if (w->top_level()) current_display().place_window(id, w->picture_rect());
  // The message marks what stayed as it was with SWP_NOSIZE and SWP_NOMOVE. DefWindowProc sends
  // WM_SIZE and WM_MOVE by those flags, so a procedure that does not pass this message on gets
  // neither from it.
  WINDOWPOS pos{id, insert_after, x, y, width, height, flags | (resized ? 0u : SWP_NOSIZE) |
                                                          (old.left == x && old.top == y ? SWP_NOMOVE : 0u)};
  call_procedure(*w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  if (flags & SWP_SHOWWINDOW) ShowWindow(id, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(id, SW_HIDE);
  // A child leaves its old place to its parent; a top-level's picture is the display's.
  if (Window* moved = window_of(id); moved && !moved->top_level()) damage_window(moved->parent, &old);
  damage_window(id);
  return 1;
}

BOOL AdjustWindowRectEx(RECT* r, DWORD style, BOOL menu, DWORD ex_style) {
  return AdjustWindowRectExForDpi(r, style, menu, ex_style, GetDpiForSystem());
}

// Grows a wanted client rectangle to the outer one: 0, 0, 200, 100 with WS_CAPTION, WS_THICKFRAME
// and no menu becomes -4, -27, 204, 104. Scroll bars are not counted.
BOOL AdjustWindowRectExForDpi(RECT* r, DWORD style, BOOL menu, DWORD ex_style, UINT dpi) {
  if (!r) return 0;
  RECT in = frame_insets(style, ex_style);
  r->left -= in.left;
  r->top -= in.top + (menu ? GetSystemMetricsForDpi(SM_CYMENU, dpi) : 0);
  r->right += in.right;
  r->bottom += in.bottom;
  return 1;
}

HWND ChildWindowFromPoint(HWND parent, POINT p) {
  Window* w = window_of(parent);
  if (!w) return 0;
  // Goes from the topmost child down. Right and bottom edges lie outside, so adjoining children do
  // not both claim a point. Disabled children are found as well; hidden ones are passed over.
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    Window* c = window_of(*it);
    if (c && c->visible() && p.x >= c->rect.left && p.x < c->rect.right && p.y >= c->rect.top &&
        p.y < c->rect.bottom)
      return c->id;
  }
  return parent;
}

HWND WindowFromPoint(POINT p) {
  auto& tops = layer().top_levels;
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    Window* w = window_of(*it);
    if (!w || !w->visible() || w->minimized || p.x < w->rect.left || p.x >= w->rect.right ||
        p.y < w->rect.top || p.y >= w->rect.bottom)
      continue;
    HWND at = w->id;
    for (;;) {
      POINT local = p;
      ScreenToClient(at, &local);
      HWND child = ChildWindowFromPoint(at, local);
      // Stops where no child lies under the point, or at a disabled child, whose point goes to its
      // parent.
      if (child == at || !IsWindowEnabled(child)) break;
      at = child;
    }
    return at;
  }
  return 0;
}

namespace {
std::map<HDWP, std::vector<WINDOWPOS>>& batches() {
  static std::map<HDWP, std::vector<WINDOWPOS>> open;
  return open;
}
}  // namespace

HDWP BeginDeferWindowPos(int count) {
  static HDWP next = 1;
  HDWP id = next++;
  batches()[id].reserve(static_cast<size_t>(std::max(count, 0)));
  return id;
}

HDWP DeferWindowPos(HDWP batch, HWND id, HWND insert_after, int x, int y, int width, int height, UINT flags) {
  auto found = batches().find(batch);
  if (found == batches().end() || !window_of(id)) return 0;
  found->second.push_back({id, insert_after, x, y, width, height, flags});
  return batch;
}

// The placements take effect together, in the order they were given.
BOOL EndDeferWindowPos(HDWP batch) {
  auto found = batches().find(batch);
  if (found == batches().end()) return 0;
  // The batch is taken out and closed first, as SetWindowPos runs procedures that may open or end
  // batches themselves. A placement that fails does not hold up the rest but turns the result to
  // 0.
  std::vector<WINDOWPOS> moves = std::move(found->second);
  batches().erase(found);
  BOOL all = 1;
  for (const WINDOWPOS& m : moves)
    if (!SetWindowPos(m.hwnd, m.hwndInsertAfter, m.x, m.y, m.cx, m.cy, m.flags)) all = 0;
  return all;
}

void placed_by_display(HWND id, const RECT& picture) {
  Window* w = window_of(id);
  if (!w || !w->top_level()) return;
  // A rectangle the window already has, such as the display reporting the layer's own
  // place_window, needs no message.
  if (w->picture_rect() == picture) return;
  RECT old = w->rect;
  // The frame around the picture is the window manager's.
  const RECT& in = w->insets;
  const RECT& drawn = w->drawn_insets;
  // Undoes picture_rect by adding the frame the layer does not draw: with insets 4, 27, 4, 4 and
  // nothing drawn, the picture 104, 127, 300, 200 gives the rectangle 100, 100, 304, 204.
  w->rect = {picture.left - (in.left - drawn.left), picture.top - (in.top - drawn.top),
             picture.right + (in.right - drawn.right), picture.bottom + (in.bottom - drawn.bottom)};
  bool resized = old.width() != w->rect.width() || old.height() != w->rect.height();
  if (resized) resize_surface(*w);
  WINDOWPOS pos{id, 0, w->rect.left, w->rect.top, w->rect.width(), w->rect.height(),
                SWP_NOZORDER | SWP_NOACTIVATE | (resized ? 0u : SWP_NOSIZE) |
                    (old.left == w->rect.left && old.top == w->rect.top ? SWP_NOMOVE : 0u)};
  call_procedure(*w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  // A window moved keeps its pixels on the server, which exposes what the move uncovers.
  if (resized) damage_window(id);
}

void nonclient_changed(HWND id) {
  Window* w = window_of(id);
  if (!w) return;
  RECT before = w->client_rect();
  update_insets(*w);
  RECT c = w->client_rect();
  if (c.width() != before.width() || c.height() != before.height()) {
    resize_surface(*w);
    call_procedure(*w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.width(), c.height()));
  }
  damage_window(id);
}

void set_scroll_bar_shown(HWND id, int bar, bool shown) {
  Window* w = window_of(id);
  // bar has to be SB_HORZ or SB_VERT, the two entries of scroll_shown. Returning when nothing
  // changes also ends the cycle of a WM_SIZE handler that sets the same bar state again.
  if (!w || w->scroll_shown[static_cast<size_t>(bar)] == shown) return;
  w->scroll_shown[static_cast<size_t>(bar)] = shown;
  nonclient_changed(id);
}

}  // namespace zel::display

namespace zel::display {

LRESULT DefWindowProc(HWND id, UINT message, WPARAM wp, LPARAM lp) {
  Window* w = window_of(id);
  if (!w) return 0;
  switch (message) {
    case WM_NCCREATE: return 1;
    case WM_CLOSE: DestroyWindow(id); return 0;
    case WM_ERASEBKGND: {
      HBRUSH brush = w->cls->info.hbrBackground;
      if (!brush || !wp) return 0;
      RECT c;
      GetClientRect(id, &c);
      FillRect(reinterpret_cast<HDC>(wp), &c, brush);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Begins and ends a painting with nothing drawn in between, so that the update region is
      // cleared and WM_PAINT does not come again for it.
      if (BeginPaint(id, &ps)) EndPaint(id, &ps);
      return 0;
    }
    case WM_WINDOWPOSCHANGED: {
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(lp);
      // Measured before WM_SIZE, whose handler may destroy the window; WM_MOVE is sent only if the
      // window is still found.
      RECT c = w->client_rect();
      if (!(pos->flags & SWP_NOSIZE))
        call_procedure(*w, WM_SIZE, w->minimized ? SIZE_MINIMIZED : SIZE_RESTORED, MAKELPARAM(c.width(), c.height()));
      if (!(pos->flags & SWP_NOMOVE) && (w = window_of(id)))
        call_procedure(*w, WM_MOVE, 0, MAKELPARAM(c.left, c.top));
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wp) != WA_INACTIVE && !IsChild(id, GetFocus())) SetFocus(id);
      return 0;
    case WM_SETCURSOR:
      // The parent may choose first; otherwise the class's cursor.
      if (w->parent && SendMessage(w->parent, WM_SETCURSOR, wp, lp)) return 1;
      // The parent's procedure may have destroyed this window while it was asked.
      if (!(w = window_of(id))) return 0;
      if (w->cls->info.hCursor && LOWORD(static_cast<uint64_t>(lp)) == HTCLIENT) {
        SetCursor(w->cls->info.hCursor);
        return 1;
      }
      return 0;
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    case WM_SETTEXT:
      return store_text(id, lp ? std::u16string_view(reinterpret_cast<const char16_t*>(lp)) : std::u16string_view());
    case WM_GETTEXT: {
      // wp: the room at lp in units, the terminating NUL's included.
      if (!wp || !lp) return 0;
      // Cuts the text to the room less one unit for the NUL: "hello" with room for 4 gives "hel"
      // and returns 3.
      const size_t n = std::min(w->text.size(), static_cast<size_t>(wp) - 1);
      auto* out = reinterpret_cast<char16_t*>(lp);
      std::copy_n(w->text.data(), n, out);
      out[n] = u'\0';
      return static_cast<LRESULT>(n);
    }
    case WM_MOUSEACTIVATE: return 1;  // MA_ACTIVATE
    case WM_NCLBUTTONDOWN:
      if (wp == HTVSCROLL || wp == HTHSCROLL)
        scroll_bar::begin_tracking(id, wp == HTVSCROLL ? SB_VERT : SB_HORZ, {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      else if (wp == HTMENU)
        track_menu_bar(id, {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      return 0;
    // Alt and a character: the access key of an item on the bar of the window's top-level.
    case WM_SYSCHAR: menu_access_key(GetAncestor(id, GA_ROOT), static_cast<char16_t>(wp)); return 0;
    default: return 0;
  }
}

}  // namespace zel::display
