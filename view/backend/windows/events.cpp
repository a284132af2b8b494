/*
 * Turns window messages into calls of the handler system/view/awake and reports whether the event
 * may go on. dispatch works out the data word for the event code, through key_data for keys, puts
 * it with the message into the record that current() returns, and runs the handler through
 * call_engine, which holds in what it throws. Handlers may run message loops of their own, so
 * dispatches nest and the record is saved around each call. The pending key and the waiting
 * surrogate last from one message to the next, so key messages must come in their order.
 */
#include "view/backend/windows/events.h"

#include "platform/display/input.h"
#include "platform/display/message-loop.h"
#include "platform/display/system.h"
#include "platform/display/window.h"
#include "runtime/core/cell-views.h"
#include "runtime/core/hooks.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/standard.h"
#include "runtime/datatypes/word.h"
#include "runtime/eval/exits.h"
#include "runtime/eval/frame.h"
#include "runtime/eval/trace.h"
#include "view/backend/windows/window-data.h"

namespace zel::gui::events {

bool composing = false;
i64 modifier_override = -1;
int loop_level = 0;
int loop_exit_counter = 0;

namespace {

using namespace display;
namespace flag = event::flag;

Record current_;

int pending_key_ = -1;
// A high surrogate waiting for its low half; after joining, the whole code point.
u32 surrogate = 0;

// Whether a left press's events are being raised, and whether a window or dialog that
// appeared meanwhile took its release.
bool raising_press = false, press_taken = false;

constexpr BYTE VK_PROCESSKEY = 229;

// The keys whose key-down is reported by their character.
bool character_key(UINT vk) {
    return vk == VK_BACK || vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_SPACE ||
           (vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z') || (vk >= 0x60 && vk <= 0x6B) ||
           (vk >= 0x6D && vk <= 0x6F) || (vk >= 0xBA && vk <= 0xC0) || (vk >= 0xDB && vk <= 0xDF) ||
           (vk >= 0xE2 && vk <= 0xE4) || (vk >= 0xE9 && vk <= 0xF5);
}

// The left or right key of a modifier, from the scan code or the extended bit.
int side_specific(UINT vk, LPARAM lparam) {
    const bool extended = (lparam >> 24) & 1;
    switch (vk) {
    // Neither Shift key sets the extended bit, so the scan code in bits 16-23 tells them apart:
    // 0x36 gives the right one.
    case VK_SHIFT: return static_cast<int>(MapVirtualKey((lparam >> 16) & 0xFF, MAPVK_VSC_TO_VK_EX));
    case VK_CONTROL: return extended ? VK_RCONTROL : VK_LCONTROL;
    case VK_MENU: return extended ? VK_RMENU : VK_LMENU;
    default: return static_cast<int>(vk);
    }
}

// The data word of a key message, with the pending key and the waiting surrogate moved on;
// false when the message raises no event.
bool key_data(const MSG& message, Code code, u32& data) {
    if (code == Code::key) {
        const u32 unit = LOWORD(message.wParam);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            surrogate = unit;
            return false;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF && surrogate >= 0xD800 && surrogate <= 0xDBFF) {
            // Each half carries ten bits: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
            // 0x1F600. The result is no longer in the high-half range, so another low half cannot
            // join it. A joined character carries no modifier flags.
            surrogate = 0x10000 + ((surrogate & 0x3FF) << 10) + (unit & 0x3FF);
            data = surrogate;
        } else {
            // Any other unit drops a high half still waiting, so it cannot join a later low half.
            surrogate = 0;
            data = unit | modifier_flags(false);
        }
        if ((composing && (data & flag::shift)) || pending_key_ == VK_LMENU || pending_key_ == VK_RMENU)
            pending_key_ = -1;
        return true;
    }
    const UINT vk = LOWORD(message.wParam);
    // Injected text and the input method's keys come as characters alone.
    if (vk == VK_PACKET || (code == Code::key_down && vk == VK_PROCESSKEY)) {
        if (code == Code::key_down) pending_key_ = -1;
        return false;
    }
    // A key that will be reported by its character leaves nothing pending; others, such as arrows
    // and modifiers, stay pending under their left or right code.
    pending_key_ = (code == Code::key_down && composing) || character_key(vk) ? -1 : side_specific(vk, message.lParam);
    u32 key = vk;
    if (pending_key_ == -1)
        if (const UINT ch = MapVirtualKey(vk, MAPVK_VK_TO_CHAR)) key = ch;
    // MapVirtualKey sets the top bit for a dead key; the mask drops it and leaves the low 16 bits
    // free of flags.
    data = (key & 0xFFFF) | modifier_flags(false);
    return true;
}

// Calls system/view/awake with the event; the word the handler answered, else none.
Cell call_awake(const Cell& event_value) {
    static const Cell awake = word::make_global("awake");
    const Cell* view = standard::system_value({standard::Field::system_view});
    if (!view || !view->is(Type::object)) return none_cell;
    const Cell* found = object::select_field(*view, awake);
    if (!found || !found->is(Type::function)) return none_cell;
    return call_engine(awake, *found, &event_value, 1);
}

}  // namespace

Cell call_engine(const Cell& name, const Cell& function, const Cell* args, u32 count) {
    // The argument may refer to a field that the called code sets anew, as with awake, so the call
    // works on a copy.
    const Cell handler = function;
    Cell answer = none_cell;
    const exits::Mark mark = exits::mark();
    frame::open_try_all(name);
    try {
        const exits::Opaque opaque;
        const trace::Saved saved;
        trace::state.quiet = true;
        trace::update();
        answer = hooks::call(name, handler, args, count, 0);
    } catch (const Throw& thrown) {
        // Quit alone goes on to the caller, with the mark restored first; other throws become a
        // none answer.
        if (thrown.code == ThrowCode::quit) {
            exits::restore(mark);
            throw;
        }
        answer = none_cell;
    }
    // An exit may also be left as a flag after a normal return; it is cleared here so that it does
    // not unwind the code that raised the event.
    if (exits::exiting) {
        exits::exiting = false;
        answer = none_cell;
    }
    exits::restore(mark);
    return answer;
}

u32 modifier_flags(bool buttons) {
    // An override of 0 is valid and means no modifiers, hence the test against negative values.
    // Asking for the buttons reads the real keyboard instead.
    if (modifier_override >= 0 && !buttons) return static_cast<u32>(modifier_override) & (flag::control | flag::shift | flag::alt);
    u32 bits = 0;
    if (GetKeyState(VK_CONTROL) & 0x8000) bits |= flag::control;
    if (GetKeyState(VK_SHIFT) & 0x8000) bits |= flag::shift;
    if (GetKeyState(VK_MENU) & 0x8000) bits |= flag::alt;
    if (buttons) {
        if (GetKeyState(VK_LBUTTON) & 0x8000) bits |= flag::down;
        if (GetKeyState(VK_RBUTTON) & 0x8000) bits |= flag::alt_down;
        if (GetKeyState(VK_MBUTTON) & 0x8000) bits |= flag::mid_down;
        if (GetKeyState(0x05) & 0x8000) bits |= flag::aux_down;
    }
    return bits;
}

// MK_ bits say nothing of the Alt key, so flag::alt is never set here; both extra buttons share
// one flag.
u32 mouse_key_flags(WPARAM mk) {
    u32 bits = 0;
    if (mk & MK_LBUTTON) bits |= flag::down;
    if (mk & MK_RBUTTON) bits |= flag::alt_down;
    if (mk & MK_SHIFT) bits |= flag::shift;
    if (mk & MK_CONTROL) bits |= flag::control;
    if (mk & MK_MBUTTON) bits |= flag::mid_down;
    if (mk & (MK_XBUTTON1 | MK_XBUTTON2)) bits |= flag::aux_down;
    return bits;
}

MSG notification_message(HWND window, LPARAM lparam) {
    const DWORD pos = GetMessagePos();
    // The X and Y macros keep the sign, so a point on a monitor left of or above the primary one
    // stays negative.
    return MSG{window, WM_NOTIFY, 0, lparam, static_cast<DWORD>(GetMessageTime()),
               {GET_X_LPARAM(pos), GET_Y_LPARAM(pos)}, 0};
}

const Record& current() { return current_; }

int pending_key() { return pending_key_; }
void clear_pending_key() { pending_key_ = -1; }
u32 saved_surrogate() { return surrogate; }

int dispatch(const MSG& message, u32 data, Code code) {
    u32 item = no_item_word;
    if (code == Code::key || code == Code::key_down || code == Code::key_up) {
        // A key message without an event, such as a first surrogate half, answers 1, the same as
        // an event nobody stopped.
        if (!key_data(message, code, data)) return 1;
    } else if (code == Code::click) {
        data = modifier_flags(false);
    } else if (code == Code::menu) {
        // The whole word is kept before the cut: 0x12345 stays in the item while the data holds
        // 0x2345.
        item = data;
        data &= 0xFFFF;
    } else if (code == Code::select) {
        // Indexes go from zero-based to one-based: 4 becomes 5, and 0xFFFFFFFF wraps to 0.
        data = (data + 1) & 0xFFFF;
    } else if (code == Code::change && window_face_is(message.hwnd, "tab-panel")) {
        data &= 0xFFFF;
    } else if (!mouse_code(code) && code != Code::ime) {
        data = 0;
    }
    const Record saved = current_;
    current_ = Record{code, message, data, item};
    const int level = loop_level;
    Cell answer;
    {
        const event::Dispatch opened;
        const Cell value = event::native(code, data);
        try {
            answer = call_awake(value);
        } catch (...) {
            // A quit still passes through call_engine, so the outer record is put back on this way
            // out too.
            current_ = saved;
            throw;
        }
    }
    current_ = saved;
    // The level was read before the handler ran, so a lower one now means a loop's view went
    // during this call.
    if (loop_level < level) PostQuitMessage(0);
    return answer.is(Type::word) && word::is_named(answer, "stop") ? 0 : 1;
}

int raise_press(const MSG& m, u32 flags) {
    // The outer press's flags are set aside so that a release taken during a nested press is not
    // counted against the outer one.
    const bool outer_raising = raising_press, outer_taken = press_taken;
    raising_press = true;
    press_taken = false;
    const int result = dispatch(m, flags, Code::down);
    const bool taken = press_taken;
    raising_press = outer_raising;
    press_taken = outer_taken;
    return taken ? 0 : result;
}

void release_held_press() {
    // Only a window with presses counted gives up the mouse, which keeps the count from going
    // below zero.
    if (WindowRecord* holder = window_record(GetCapture()); holder && holder->press_count > 0) {
        --holder->press_count;
        ReleaseCapture();
    }
    if (raising_press) press_taken = true;
}

}  // namespace zel::gui::events
