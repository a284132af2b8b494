#include "platform/display/message-loop.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/display/compositor.h"
#include "platform/display/display.h"
#include "platform/display/input.h"
#include "platform/display/scroll-bar.h"
#include "platform/display/window-table.h"
#include "platform/display/window.h"

namespace zel::display {
namespace {

void stamp(MSG* m);

// The inbox of posts from other threads, and what wakes a loop that waits for them.
struct Inbox {
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<MSG> messages;
  int ready_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  std::atomic<int> sources{0};
  std::atomic<int> awaited{0};
  std::atomic<std::chrono::steady_clock::rep> awaited_since{0};  // when awaited rose from 0
};

Inbox& inbox() {
  static Inbox* box = new Inbox;  // never destroyed: a capture thread may still post at exit
  return *box;
}

// Resets the inbox's descriptor to not ready; the inbox's lock is held.
void clear_ready(Inbox& box) {
  uint64_t count;
  if (box.ready_fd >= 0 && read(box.ready_fd, &count, sizeof count) < 0) count = 0;
}

// Moves the posts of other threads into the queue, on the loop's thread.
void take_thread_posts() {
  Inbox& box = inbox();
  std::deque<MSG> taken;
  {
    std::lock_guard lock(box.mutex);
    if (box.messages.empty()) return;
    taken.swap(box.messages);
    clear_ready(box);
  }
  for (MSG& m : taken)
    if (!m.hwnd || window_of(m.hwnd)) {
      stamp(&m);
      layer().posted.push_back(m);
    }
}

bool in_range(UINT message, UINT first, UINT last) {
  return (first == 0 && last == 0) || (message >= first && message <= last);
}

bool matches(const MSG& m, HWND filter, UINT first, UINT last) {
  return (!filter || m.hwnd == filter) && in_range(m.message, first, last);
}

bool take_from(std::deque<MSG>& queue, MSG* out, HWND filter, UINT first, UINT last, UINT remove) {
  for (auto it = queue.begin(); it != queue.end(); ++it) {
    if (!matches(*it, filter, first, last)) continue;
    *out = *it;
    if (remove & PM_REMOVE) queue.erase(it);
    return true;
  }
  return false;
}

void visit_tree(HWND id, std::vector<HWND>& out) {
  out.push_back(id);
  for (HWND child : ChildWindows(id)) visit_tree(child, out);
}

// The first window of the tree under `w`, parents before children, whose invalid region
// waits for a paint now. A hidden window's tree is passed over whole, as nothing in it is
// visible; the search stops at the first find, as a window of many children asks for each
// of their paints in turn.
Window* first_to_paint(Window& w, HWND filter, int64_t now) {
  if (!w.visible()) return nullptr;
  if (w.update && !cairo_region_is_empty(w.update) && w.paint_not_before <= now && (!filter || filter == w.id))
    return &w;
  for (HWND id : w.children)
    if (Window* child = window_of(id))
      if (Window* found = first_to_paint(*child, filter, now)) return found;
  return nullptr;
}

// A window's place in the painting order, top-levels bottom first and parents before
// children: its top-level's rank, then its rank among its siblings at each level down.
std::vector<size_t> paint_place(const Window& w) {
  std::vector<size_t> place;
  for (const Window* at = &w; at;) {
    const Window* parent = at->parent ? window_of(at->parent) : nullptr;
    const std::vector<HWND>& siblings = parent ? parent->children : layer().top_levels;
    place.push_back(static_cast<size_t>(std::find(siblings.begin(), siblings.end(), at->id) - siblings.begin()));
    at = parent;
  }
  std::reverse(place.begin(), place.end());
  return place;
}

bool waits_for_paint(const Window& w, HWND filter, int64_t now) {
  return w.paint_not_before <= now && (!filter || filter == w.id) && IsWindowVisible(w.id);
}

// The first window in the painting order whose invalid region waits for a paint now. The
// windows noted invalid are the candidates (one window changed among thousands is found at
// once); those valid again are dropped from the note. Many at once (a window just
// shown) are found by one walk over the tree rather than placed each.
Window* window_to_paint(HWND filter, int64_t now) {
  constexpr size_t placed_at_most = 16;
  auto& invalid = layer().invalid;
  std::vector<Window*> waiting;
  for (auto it = invalid.begin(); it != invalid.end();) {
    Window* w = window_of(*it);
    if (!w || !w->update || cairo_region_is_empty(w->update)) {
      it = invalid.erase(it);
      continue;
    }
    ++it;
    if (waits_for_paint(*w, filter, now)) waiting.push_back(w);
  }
  if (waiting.size() <= 1) return waiting.empty() ? nullptr : waiting.front();
  if (waiting.size() <= placed_at_most) {
    Window* first = waiting.front();
    std::vector<size_t> first_place = paint_place(*first);
    for (size_t i = 1; i < waiting.size(); ++i)
      if (std::vector<size_t> place = paint_place(*waiting[i]); place < first_place) {
        first = waiting[i];
        first_place = std::move(place);
      }
    return first;
  }
  for (HWND top : layer().top_levels)
    if (Window* w = window_of(top))
      if (Window* found = first_to_paint(*w, filter, now)) return found;
  return nullptr;
}

Timer* due_timer(HWND filter, int64_t now) {
  Timer* best = nullptr;
  for (Timer& t : layer().timers)
    if (t.due <= now && (!filter || t.hwnd == filter) && (!best || t.due < best->due)) best = &t;
  return best;
}

// When something the caller may retrieve becomes due without input: the next timer, a
// held-back paint, a hover. What is already due but filtered out does not count, so that a
// filtered wait does not spin on it.
int64_t next_deadline(HWND filter, UINT first, UINT last) {
  auto& state = layer();
  int64_t now = clock_now(), next = -1;
  auto consider = [&](int64_t t) {
    if (t > now && (next < 0 || t < next)) next = t;
  };
  if (in_range(WM_TIMER, first, last))
    for (const Timer& t : state.timers)
      if (!filter || t.hwnd == filter) consider(t.due);
  if (in_range(WM_PAINT, first, last))
    for (HWND id : state.invalid)
      if (Window* w = window_of(id); w && (!filter || filter == id) && w->update &&
                                     !cairo_region_is_empty(w->update) && IsWindowVisible(id))
        consider(w->paint_not_before);
  if (in_range(WM_MOUSEHOVER, first, last) && (!filter || state.tracking.hwndTrack == filter))
    consider(state.hover_due);
  return next;
}

void stamp(MSG* m) {
  auto& state = layer();
  m->time = static_cast<DWORD>(clock_now());
  m->pt = state.mouse;
}

bool find_message(MSG* out, HWND filter, UINT first, UINT last, UINT remove) {
  auto& state = layer();
  int64_t now = clock_now();
  check_hover(now);
  take_thread_posts();
  if (take_from(state.posted, out, filter, first, last, remove)) return true;
  if (state.quit) {
    *out = MSG{0, WM_QUIT, static_cast<WPARAM>(state.quit_code), 0, 0, {}, 0};
    stamp(out);
    if (remove & PM_REMOVE) state.quit = false;
    return true;
  }
  while (take_from(state.input, out, filter, first, last, remove)) {
    aim_at_capture(*out);
    if (remove & PM_REMOVE) {
      apply_input_state(*out);
      // A scroll bar being pressed takes the mouse's messages until the release.
      if (scroll_bar::track_input(*out)) continue;
      // A mouse message queued for a window whose top-level was disabled since (the
      // release of a press that opened a modal window) reaches no window.
      if (out->message >= WM_MOUSEFIRST && out->message <= WM_MOUSELAST &&
          !IsWindowEnabled(GetAncestor(out->hwnd, GA_ROOT)))
        continue;
      // The window under the pointer chooses the cursor as each mouse message comes out.
      if (out->message >= WM_MOUSEFIRST && out->message <= WM_MOUSELAST && out->message != WM_MOUSEWHEEL &&
          out->message != WM_MOUSEHWHEEL)
        SendMessage(out->hwnd, WM_SETCURSOR, out->hwnd, MAKELPARAM(HTCLIENT, static_cast<int>(out->message)));
    }
    return true;
  }
  if (in_range(WM_PAINT, first, last))
    if (Window* w = window_to_paint(filter, now)) {
      *out = MSG{w->id, WM_PAINT, 0, 0, 0, {}, 0};
      stamp(out);
      return true;
    }
  if (in_range(WM_TIMER, first, last))
    if (Timer* t = due_timer(filter, now)) {
      *out = MSG{t->hwnd, WM_TIMER, t->id, reinterpret_cast<LPARAM>(t->proc), 0, {}, 0};
      stamp(out);
      if (remove & PM_REMOVE) t->due = now + t->interval;
      return true;
    }
  return false;
}

void remember(const MSG& m) {
  if (m.message != WM_QUIT) layer().last = m;
}

}  // namespace

int64_t clock_now() { return current_display().now(); }

void note_invalid(const Window& w) { layer().invalid.insert(w.id); }

void queue_input(MSG m) {
  stamp(&m);
  layer().input.push_back(m);
}

void forget_window_messages(HWND id) {
  auto& state = layer();
  auto of = [id](const MSG& m) { return m.hwnd == id; };
  // The texts of the compositions queued for the window go with their messages.
  std::deque<std::u16string> kept;
  size_t text = 0;
  for (const MSG& m : state.input)
    if (m.message == WM_IME_COMPOSITION && text < state.compositions.size()) {
      if (!of(m)) kept.push_back(std::move(state.compositions[text]));
      ++text;
    }
  state.compositions = std::move(kept);
  state.posted.erase(std::remove_if(state.posted.begin(), state.posted.end(), of), state.posted.end());
  state.input.erase(std::remove_if(state.input.begin(), state.input.end(), of), state.input.end());
  state.timers.erase(std::remove_if(state.timers.begin(), state.timers.end(),
                                    [id](const Timer& t) { return t.hwnd == id; }),
                     state.timers.end());
}

BOOL GetMessage(MSG* out, HWND filter, UINT first, UINT last) {
  if (!out) return -1;
  for (;;) {
    if (find_message(out, filter, first, last, PM_REMOVE)) {
      remember(*out);
      return out->message == WM_QUIT ? 0 : 1;
    }
    flush_presentation();
    if (!current_display().wait(next_deadline(filter, first, last))) return -1;
  }
}

BOOL PeekMessage(MSG* out, HWND filter, UINT first, UINT last, UINT remove) {
  if (!out) return 0;
  // What the display sent is read at every look, a message waiting or not: a program kept
  // busy by its own messages (windows opened and closed in a loop) would otherwise leave the
  // display's notices to pile up unread. The end of the last upload comes with them, so that
  // the changes made since go to the display in this same look, with no read of its own.
  current_display().wait(clock_now());
  if (!find_message(out, filter, first, last, remove)) {
    flush_presentation();
    return 0;
  }
  if (remove & PM_REMOVE) remember(*out);
  return 1;
}

LRESULT DispatchMessage(const MSG* m) {
  if (!m) return 0;
  if (m->message == WM_TIMER && m->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(m->lParam);
    proc(m->hwnd, WM_TIMER, m->wParam, m->time);
    return 0;
  }
  Window* w = window_of(m->hwnd);
  if (!w) return 0;
  LRESULT result = call_procedure(*w, m->message, m->wParam, m->lParam);
  // A window the display destroyed does not stay for a procedure that refused to close.
  if (m->message == WM_CLOSE)
    if (Window* again = window_of(m->hwnd); again && again->lost) DestroyWindow(m->hwnd);
  // A window that leaves its region invalid is painted again after a pause, not at once:
  // the loop never spins on it.
  if (m->message == WM_PAINT)
    if (Window* again = window_of(m->hwnd); again && again->update && !cairo_region_is_empty(again->update))
      again->paint_not_before = clock_now() + unvalidated_paint_delay;
  return result;
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  if (hwnd && !window_of(hwnd)) return 0;
  MSG m{hwnd, message, wp, lp, 0, {}, 0};
  stamp(&m);
  layer().posted.push_back(m);
  return 1;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  Window* w = window_of(hwnd);
  return w ? call_procedure(*w, message, wp, lp) : 0;
}

void PostMessageFromThread(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  Inbox& box = inbox();
  {
    std::lock_guard lock(box.mutex);
    box.messages.push_back(MSG{hwnd, message, wp, lp, 0, {}, 0});
    const uint64_t one = 1;
    if (box.ready_fd >= 0 && write(box.ready_fd, &one, sizeof one) < 0) {
      // The counter is far from full: nothing to do, the inbox holds the message anyway.
    }
  }
  box.arrived.notify_all();
}

void count_thread_source(int change) { inbox().sources += change; }

bool thread_sources_live() { return inbox().sources.load() > 0; }

void await_first_post(int change) {
  Inbox& box = inbox();
  if (change > 0 && box.awaited.fetch_add(change) == 0)
    box.awaited_since = std::chrono::steady_clock::now().time_since_epoch().count();
  else if (change < 0)
    box.awaited += change;
}

int first_post_patience_left() {
  Inbox& box = inbox();
  if (box.awaited.load() <= 0) return 0;
  using clock = std::chrono::steady_clock;
  const auto since = clock::time_point(clock::duration(box.awaited_since.load()));
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - since).count();
  return spent >= first_post_patience_ms ? 0 : first_post_patience_ms - static_cast<int>(spent);
}

bool wait_thread_post(int milliseconds) {
  Inbox& box = inbox();
  std::unique_lock lock(box.mutex);
  auto ready = [&] { return !box.messages.empty(); };
  if (milliseconds < 0) {
    box.arrived.wait(lock, ready);
    return true;
  }
  return box.arrived.wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
}

int thread_post_fd() { return inbox().ready_fd; }

void notice_thread_posts() {
  Inbox& box = inbox();
  std::lock_guard lock(box.mutex);
  clear_ready(box);
}

void PostQuitMessage(int exit_code) {
  layer().quit = true;
  layer().quit_code = exit_code;
}

DWORD GetMessagePos() {
  const MSG& m = layer().last;
  return static_cast<DWORD>(MAKELPARAM(m.pt.x, m.pt.y));
}

LONG GetMessageTime() { return static_cast<LONG>(layer().last.time); }

DWORD GetTickCount() { return static_cast<DWORD>(clock_now()); }

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT milliseconds, TIMERPROC proc) {
  auto& state = layer();
  if (hwnd && !window_of(hwnd)) return 0;
  if (!hwnd) id = state.next_timer_id++;
  UINT interval = std::clamp<UINT>(milliseconds, timer_minimum, 0x7FFFFFFF);
  int64_t due = clock_now() + interval;
  for (Timer& t : state.timers)
    if (t.hwnd == hwnd && t.id == id) {
      t = Timer{hwnd, id, interval, proc, due};
      return id ? id : 1;
    }
  state.timers.push_back(Timer{hwnd, id, interval, proc, due});
  return id ? id : 1;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  auto& timers = layer().timers;
  auto it = std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == timers.end()) return 0;
  timers.erase(it);  // WM_TIMER is made when due, never queued: nothing is left to withdraw
  return 1;
}

BOOL InvalidateRect(HWND hwnd, const RECT* r, BOOL erase) {
  if (!hwnd) {
    for (HWND top : layer().top_levels) RedrawWindow(top, r, RDW_INVALIDATE | RDW_ALLCHILDREN | (erase ? RDW_ERASE : 0));
    return 1;
  }
  Window* w = window_of(hwnd);
  if (!w || !w->update) return 0;
  RECT c;
  GetClientRect(hwnd, &c);
  RECT area = r ? *r : c;
  cairo_rectangle_int_t box{area.left, area.top, area.width(), area.height()};
  cairo_rectangle_int_t client{0, 0, c.width(), c.height()};
  cairo_region_t* part = cairo_region_create_rectangle(&box);
  cairo_region_intersect_rectangle(part, &client);
  if (!cairo_region_is_empty(part)) {
    cairo_region_union(w->update, part);
    w->paint_not_before = 0;
    note_invalid(*w);
  }
  cairo_region_destroy(part);
  if (erase) w->erase = true;
  return 1;
}

BOOL ValidateRect(HWND hwnd, const RECT* r) {
  Window* w = window_of(hwnd);
  if (!w || !w->update) return 0;
  if (!r) {
    cairo_region_destroy(w->update);
    w->update = cairo_region_create();
    w->erase = false;
    return 1;
  }
  cairo_rectangle_int_t box{r->left, r->top, r->width(), r->height()};
  cairo_region_subtract_rectangle(w->update, &box);
  return 1;
}

BOOL GetUpdateRect(HWND hwnd, RECT* out, BOOL) {
  Window* w = window_of(hwnd);
  if (!w || !w->update) return 0;
  cairo_rectangle_int_t box{};
  cairo_region_get_extents(w->update, &box);
  if (out) *out = {box.x, box.y, box.x + box.width, box.y + box.height};
  return cairo_region_is_empty(w->update) ? 0 : 1;
}

BOOL UpdateWindow(HWND hwnd) {
  Window* w = window_of(hwnd);
  if (!w) return 0;
  if (w->update && !cairo_region_is_empty(w->update) && IsWindowVisible(hwnd)) {
    call_procedure(*w, WM_PAINT, 0, 0);
    if (Window* again = window_of(hwnd); again && again->update && !cairo_region_is_empty(again->update))
      again->paint_not_before = clock_now() + unvalidated_paint_delay;
  }
  return 1;
}

BOOL RedrawWindow(HWND hwnd, const RECT* r, UINT flags) {
  if (!window_of(hwnd)) return 0;
  if (flags & RDW_INVALIDATE) InvalidateRect(hwnd, r, (flags & RDW_ERASE) ? 1 : 0);
  if (flags & RDW_VALIDATE) ValidateRect(hwnd, r);
  if (flags & RDW_ALLCHILDREN)
    for (HWND child : ChildWindows(hwnd)) RedrawWindow(child, nullptr, flags & ~RDW_UPDATENOW);
  if (flags & RDW_UPDATENOW) {
    std::vector<HWND> order;
    if (flags & RDW_ALLCHILDREN)
      visit_tree(hwnd, order);
    else
      order.push_back(hwnd);
    for (HWND id : order) UpdateWindow(id);
  }
  return 1;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  Window* w = window_of(hwnd);
  if (!w || !ps || !w->surface) return nullptr;
  cairo_t* cr = cairo_create(w->surface);
  // What lies outside the part a large window's surface keeps is painted when it comes into
  // view.
  if (w->large) {
    double x1, y1, x2, y2;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    const cairo_rectangle_int_t kept{static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2 - x1),
                                     static_cast<int>(y2 - y1)};
    cairo_region_intersect_rectangle(w->update, &kept);
  }
  cairo_rectangle_int_t box{};
  cairo_region_get_extents(w->update, &box);
  int n = cairo_region_num_rectangles(w->update);
  for (int i = 0; i < n; ++i) {
    cairo_rectangle_int_t part;
    cairo_region_get_rectangle(w->update, i, &part);
    cairo_rectangle(cr, part.x, part.y, part.width, part.height);
  }
  cairo_clip(cr);
  bool erase = w->erase;
  ValidateRect(hwnd, nullptr);
  *ps = PAINTSTRUCT{cr, 1, {box.x, box.y, box.x + box.width, box.y + box.height}};
  if (erase && SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(cr), 0)) ps->fErase = 0;
  return cr;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!ps || !ps->hdc) return 0;
  cairo_surface_flush(cairo_get_target(ps->hdc));
  cairo_destroy(ps->hdc);
  damage_window(hwnd, &ps->rcPaint);  // BeginPaint clipped the drawing to it
  return 1;
}

}  // namespace zel::display
