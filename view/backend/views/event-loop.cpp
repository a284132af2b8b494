#include "view/backend/views/event-loop.h"

#include <cstdlib>

#include "platform/display/display.h"
#include "platform/display/input.h"
#include "platform/display/message-loop.h"
#include "platform/display/window.h"
#include "runtime/core/cell-views.h"
#include "runtime/core/raise.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/word.h"
#include "runtime/text/string-utf8.h"
#include "view/backend/controls/menu.h"
#include "view/backend/faces/facets.h"
#include "view/backend/views/window-life.h"
#include "view/backend/windows/events.h"
#include "view/backend/windows/window-data.h"

namespace zel::gui::loop {

namespace {

using namespace display;
using events::Code;

// The lParam of the last mouse move (-1 after the pointer left), and the window that last
// heard `over`.
LPARAM last_mouse = -1;
HWND hovered = 0;

// The virtual time a headless run may reach (ZEL_HEADLESS_LIMIT, milliseconds), -1 when
// unbounded: a run whose timers would move the clock for ever then fails instead.
int64_t headless_limit() {
    static const int64_t limit = [] {
        const char* text = std::getenv("ZEL_HEADLESS_LIMIT");
        if (!text || !*text) return int64_t{-1};
        char* end = nullptr;
        const long long value = std::strtoll(text, &end, 10);
        return *end || value < 0 ? int64_t{-1} : static_cast<int64_t>(value);
    }();
    return limit;
}

void check_clock() {
    const int64_t limit = headless_limit();
    if (limit >= 0 && current_display().now() > limit) {
        const Cell name = unicode::string_of_utf8("ZEL_HEADLESS_LIMIT");
        raise(ErrorId::internal_limit_hit, &name);
    }
}

bool face_has_flag(HWND window, u32 bit) {
    const WindowRecord* record = window_record(window);
    return record && (record->flags & bit);
}

bool is_modifier(int vk) { return vk == VK_SHIFT || vk == VK_CONTROL || (vk >= 0xA0 && vk <= 0xA5); }

// Hands one message on: the pre-filter first, then, unless it swallowed the message, the
// window's procedure.
void handle(const MSG& message) {
    if (prefilter(message) > 0) {
        TranslateMessage(&message);
        DispatchMessage(&message);
    }
    take_down_gone_windows();
}

// The timers' procedure: `time` for the window's face.
void timer_proc(HWND window, UINT, UINT_PTR id, DWORD time) {
    const DWORD pos = GetMessagePos();
    MSG message{window, WM_TIMER, id, 0, time, {GET_X_LPARAM(pos), GET_Y_LPARAM(pos)}, 0};
    events::dispatch(message, 0, Code::time);
}

}  // namespace

void forget_mouse_position() { last_mouse = -1; }

int prefilter(const MSG& m) {
    const u32 flags = events::mouse_key_flags(m.wParam) | events::modifier_flags(false);
    switch (m.message) {
    case WM_MOUSEMOVE:
        if (m.lParam == last_mouse) return 0;
        last_mouse = m.lParam;
        if (IsWindowEnabled(m.hwnd) && (m.hwnd != hovered || face_has_flag(m.hwnd, face_flag::all_over))) {
            if (m.hwnd != hovered) {
                TRACKMOUSEEVENT track;
                track.dwFlags = TME_LEAVE;
                track.hwndTrack = m.hwnd;
                TrackMouseEvent(&track);
            }
            events::dispatch(m, flags, Code::over);
            hovered = m.hwnd;
        }
        return 1;
    case WM_MOUSELEAVE:
        last_mouse = -1;
        events::dispatch(m, flags | event::flag::away, Code::over);
        if (hovered == m.hwnd) hovered = 0;
        return 1;
    case WM_MOUSEWHEEL: return events::dispatch(m, events::mouse_key_flags(m.wParam), Code::wheel);
    case WM_LBUTTONDOWN:
        menu::clear_selection();
        return events::raise_press(m, flags);
    case WM_LBUTTONUP:
        if (GetCapture() == m.hwnd && window_face_is(m.hwnd, "base")) ReleaseCapture();
        return events::dispatch(m, flags, Code::up);
    case WM_RBUTTONDOWN: {
        if (GetCapture()) return 1;
        menu::pressed(m);
        const int result = events::dispatch(m, flags, Code::alt_down);
        return menu::open_context(m) ? 0 : result;
    }
    case WM_RBUTTONUP: return events::dispatch(m, flags, Code::alt_up);
    case WM_MBUTTONDOWN: return events::dispatch(m, flags, Code::mid_down);
    case WM_MBUTTONUP: return events::dispatch(m, flags, Code::mid_up);
    case WM_XBUTTONDOWN: return events::dispatch(m, flags, Code::aux_down);
    case WM_XBUTTONUP: return events::dispatch(m, flags, Code::aux_up);
    case WM_KEYDOWN: {
        int result = events::dispatch(m, 0, Code::key_down);
        // Keys without characters (arrows, function keys) reach `key` actors too.
        if (result && events::pending_key() >= 0 && !is_modifier(events::pending_key()))
            result = events::dispatch(m, 0, Code::key);
        return result;
    }
    case WM_SYSKEYDOWN: return events::dispatch(m, 0, Code::key_down);
    case WM_KEYUP:
    case WM_SYSKEYUP: return events::dispatch(m, 0, Code::key_up);
    case WM_CHAR:
        events::clear_pending_key();
        return events::dispatch(m, 0, Code::key);
    case WM_LBUTTONDBLCLK:
        menu::clear_selection();
        events::dispatch(m, flags, Code::down);
        events::dispatch(m, flags, Code::dbl_click);
        return 1;
    // An input method's text comes as `ime` events, whose `picked` is the text composed.
    case WM_IME_STARTCOMPOSITION: events::composing = true; return 1;
    case WM_IME_ENDCOMPOSITION: events::composing = false; return 1;
    case WM_IME_COMPOSITION: events::dispatch(m, 0, Code::ime); return 1;
    default: return 1;
    }
}

bool do_events(bool no_wait) {
    struct Override {
        i64 saved = events::modifier_override;
        Override() { events::modifier_override = -1; }
        ~Override() { events::modifier_override = saved; }
    } override_kept;
    MSG message;
    if (no_wait) {
        // One look takes the message: each look reads the display. A quit taken so is put
        // back for the waiting loop it ends.
        if (!PeekMessage(&message, 0, 0, 0, PM_REMOVE)) return false;
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        handle(message);
        return true;
    }
    ++events::loop_level;
    bool handled = false;
    for (;;) {
        const BOOL got = GetMessage(&message, 0, 0, 0);
        // -1: nothing can ever come (a headless display without timers); the loop ends.
        if (got == -1) return handled;
        if (got == 0) break;
        check_clock();
        handle(message);
        handled = true;
    }
    if (events::loop_exit_counter > 0) --events::loop_exit_counter;
    if (events::loop_exit_counter > 0) PostQuitMessage(0);
    return handled;
}

UINT rate_period(const Cell& rate) {
    if (rate.is(Type::integer) && integer::get(rate) >= 1) return static_cast<UINT>(1000 / integer::get(rate));
    if (rate.is(Type::time) && float_::get(rate) > 0) {
        const double ms = float_::get(rate) * 1000;
        return ms >= 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<UINT>(ms);
    }
    raise(ErrorId::script_invalid_facet_type, &rate);
}

void set_rate(HWND window, const Cell& rate) {
    if (rate.is(Type::none)) {
        KillTimer(window, 1);
    } else {
        // The layer runs periods under its floor (10 ms) at the floor, 0 included.
        SetTimer(window, 1, rate_period(rate), timer_proc);
    }
    if (WindowRecord* record = window_record(window)) record->rate = rate;
}

Cell rate_in_effect(HWND window) {
    const WindowRecord* record = window_record(window);
    return record ? record->rate : none_cell;
}

void do_event_loop(const Cell&, const Cell* args, Cell& result) {
    result = logic::cell(do_events(logic::get(args[0])));
}

void exit_event_loop(const Cell&, const Cell*, Cell& result) {
    PostQuitMessage(0);
    result = unset_cell;
}

}  // namespace zel::gui::loop
