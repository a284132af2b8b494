/*
 * Answers reads of an event's fields from the record of the event now being dispatched, and turns
 * events made by the language back into window messages. A read goes through read_field, which
 * picks a helper that decodes the record's message, code and data bits into a cell. In the other
 * direction send_event builds a message from the event's fields and either posts it or runs it
 * through the pre-filter at once, so actors see it as they see real input. The runtime reaches
 * both through the hooks set by install_hooks.
 */
#include "view/backend/views/event-values.h"

#include "platform/display/input.h"
#include "platform/display/message-loop.h"
#include "platform/display/system.h"
#include "platform/display/utf16.h"
#include "platform/display/window.h"
#include "runtime/core/cell-views.h"
#include "runtime/core/hooks.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/char.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/point.h"
#include "runtime/datatypes/word.h"
#include "runtime/memory/externals.h"
#include "runtime/text/string-utf8.h"
#include "view/backend/controls/list-faces.h"
#include "view/backend/controls/menu.h"
#include "view/backend/views/event-loop.h"
#include "view/backend/windows/dpi.h"
#include "view/backend/windows/events.h"
#include "view/backend/windows/window-data.h"

namespace zel::gui::events {
namespace {

using namespace display;
using event::Field;
namespace flag = event::flag;

// The block that `flags` refills on every read, kept in the externals table.
u32 flags_block = 0;
// The flags an injected key message stands for.
constexpr u32 injected_flags = 0x73C00000;

// Pairs a virtual-key code with the word that `key` answers for it.
struct KeyWord {
    UINT vk;
    const char* word;
};
// Shift, control and alt are listed by their left and right codes only; the generic shift and
// control codes have no row.
constexpr KeyWord key_words[] = {
    {0x21, "page-up"}, {0x22, "page-down"}, {0x23, "end"}, {0x24, "home"}, {0x25, "left"}, {0x26, "up"},
    {0x27, "right"}, {0x28, "down"}, {0x2D, "insert"}, {0x2E, "delete"}, {0x13, "pause"},
    {0x91, "scroll-lock"}, {0x70, "F1"}, {0x71, "F2"}, {0x72, "F3"}, {0x73, "F4"}, {0x74, "F5"},
    {0x75, "F6"}, {0x76, "F7"}, {0x77, "F8"}, {0x78, "F9"}, {0x79, "F10"}, {0x7A, "F11"}, {0x7B, "F12"},
    {0xA0, "left-shift"}, {0xA1, "right-shift"}, {0xA2, "left-control"}, {0xA3, "right-control"},
    {0x14, "caps-lock"}, {0x90, "num-lock"}, {0xA4, "left-alt"}, {0xA5, "right-alt"},
    {0x5B, "left-command"}, {0x5C, "right-command"},
};

const char* key_word(int vk) {
    for (const KeyWord& row : key_words)
        if (static_cast<int>(row.vk) == vk) return row.word;
    // Null lets key_of choose between none and a character.
    return nullptr;
}

Cell word_of(const char* name) { return word::make_global(name); }

// The face of the window an event is for: the message's window's, its parent's, or the
// face of this program's window under the message's point.
std::optional<Cell> event_face(const MSG& message) {
    if (auto face = face_of(message.hwnd)) return face;
    if (auto face = face_of(GetParent(message.hwnd))) return face;
    return face_of(WindowFromPoint(message.pt));
}

Cell logical_point(LONG x, LONG y) { return point::cell2(dpi::to_logical(x), dpi::to_logical(y)); }

// Messages carry their position in different ways, so the source depends on the event's code. For
// wheel, leave and key events a screen position is converted to the window's client area before
// scaling to logical units.
Cell offset_of(const Record& record) {
    const MSG& m = record.message;
    const Code code = record.code;
    if (code == Code::wheel) {
        // A wheel message holds screen coordinates, unlike the other mouse messages. The macros
        // keep the sign, so points left of or above the main monitor stay negative.
        POINT p{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
        ScreenToClient(m.hwnd, &p);
        return logical_point(p.x, p.y);
    }
    // This range test and the one for keys below depend on the order in which Code declares its
    // values.
    if (mouse_code(code) || (code >= Code::move && code <= Code::resizing)) {
        // A leave message has no position of its own in lParam, so the message's screen point is
        // used.
        if (code == Code::over && (record.data & flag::away)) {
            POINT p = m.pt;
            ScreenToClient(m.hwnd, &p);
            return logical_point(p.x, p.y);
        }
        const LONG x = GET_X_LPARAM(m.lParam), y = GET_Y_LPARAM(m.lParam);
        // A window marked pair_sizes gets a pair!, with fractions cut off: 200 pixels at 150%
        // scaling are 133.33 logical units and become 133.
        if (code == Code::resize || code == Code::resizing)
            if (const WindowRecord* w = window_record(m.hwnd); w && w->pair_sizes)
                return pair::cell(static_cast<i32>(dpi::to_logical(x)), static_cast<i32>(dpi::to_logical(y)));
        return logical_point(x, y);
    }
    if (code == Code::menu) {
        const std::optional<POINT> at = menu::opened_at();
        return at ? logical_point(at->x, at->y) : none_cell;
    }
    if (code >= Code::key && code <= Code::key_up) {
        POINT p;
        // The lParam of a key message describes the keystroke, so the pointer's position comes
        // from the last message retrieved.
        const DWORD pos = GetMessagePos();
        p.x = GET_X_LPARAM(pos);
        p.y = GET_Y_LPARAM(pos);
        ScreenToClient(m.hwnd, &p);
        return logical_point(p.x, p.y);
    }
    return none_cell;
}

Cell key_of(const Record& record) {
    const Code code = record.code;
    if (code == Code::key || code == Code::key_down || code == Code::key_up) {
        // A pending virtual key goes before the character. A listed key gives its word; for an
        // unlisted one `key` answers none, while key-down and key-up give the character in the low
        // 16 bits. The pre-filter clears the pending key on WM_CHAR, so typed characters pass this
        // test.
        if (pending_key() >= 0) {
            if (const char* word = key_word(pending_key())) return word_of(word);
            return code == Code::key ? none_cell : char_::cell(record.data & 0xFFFF);
        }
        // A code point such as 0x1F600 does not fit the 16 bits of data, so it is taken from the
        // joined surrogates.
        if (code == Code::key && saved_surrogate() >= 0x10000) return char_::cell(saved_surrogate());
        return char_::cell(record.data & 0xFFFF);
    }
    if (code == Code::wheel) return word_of("wheel");
    if (code == Code::scroll) {
        const bool vertical = record.message.message == WM_VSCROLL;
        // Windows gives the horizontal codes the same values as the vertical ones, so one case
        // serves both bars. The high word may hold a position and is masked off. Codes without a
        // case, such as the end of a scroll, answer `end`.
        switch (LOWORD(record.message.wParam)) {
        case SB_LINEUP: return word_of(vertical ? "up" : "left");
        case SB_LINEDOWN: return word_of(vertical ? "down" : "right");
        case SB_PAGEUP: return word_of(vertical ? "page-up" : "page-left");
        case SB_PAGEDOWN: return word_of(vertical ? "page-down" : "page-right");
        case SB_THUMBTRACK: return word_of("track");
        default: return word_of("end");
        }
    }
    return none_cell;
}

// What `picked` means depends on the event: wheel notches, composed text, a menu item, a scroll
// position or a list item, and otherwise the low 16 bits of data.
Cell picked_of(const Record& record) {
    const MSG& m = record.message;
    switch (record.code) {
    case Code::wheel: {
        int delta = GET_WHEEL_DELTA_WPARAM(m.wParam);
        // Deltas beyond 24000 either way are shifted by 30720, which is 256 notches of 120: 30600
        // becomes -120 and so -1.0.
        if (delta > 24000) delta -= 30720;
        else if (delta < -24000) delta += 30720;
        // Dividing by a float keeps part notches: a delta of 60 gives 0.5.
        return float_::cell(delta / 120.0);
    }
    case Code::ime: return unicode::string_of_utf8(utf8_of(GetCompositionString()));
    case Code::menu: return menu::item_word(record.item);
    case Code::scroll: {
        SCROLLINFO info;
        info.fMask = SIF_POS | SIF_TRACKPOS;
        GetScrollInfo(m.hwnd, m.message == WM_VSCROLL ? SB_VERT : SB_HORZ, &info);
        // The track position is a full 32-bit value, while the message itself has room for only 16
        // bits.
        return integer::cell(info.nTrackPos);
    }
    // The list item under the point.
    case Code::dbl_click:
    case Code::aux_down: {
        // 0 means no item lies there and is answered as none.
        const i32 item = list_faces::item_at(m.hwnd, m.pt);
        return item ? integer::cell(item) : none_cell;
    }
    default: return integer::cell(static_cast<i32>(record.data & 0xFFFF));
    }
}

// Every read returns the same block, so the next read changes what an earlier one returned. Code
// that needs the flags for longer must copy them.
Cell flags_of(u32 data) {
    if (!flags_block) {
        Cell made;
        block::make_at(&made, 8);
        flags_block = externals::store(made);
    }
    const Cell shared = *externals::cell_at(flags_block);
    block::set_tail(shared, 0);
    const Cell words = event::flag_words(data);
    const i32 count = block::length(words);
    for (i32 i = 0; i < count; ++i) {
        // The item is copied before appending, because an append may allocate and so move the
        // cells.
        const Cell item = *block::cell_at(words, static_cast<u32>(i));
        block::append_value(shared, item);
    }
    return shared;
}

// False means the field is not answered here and leaves result untouched; a known field without a
// value is true with none. An event whose code differs from the current record's is refused, since
// the record then describes another event.
bool read_field(const Cell& e, u32 number, Cell& result) {
    const Record& record = current();
    if (static_cast<Code>(e.w1) != record.code) return false;
    const Field f = static_cast<Field>(number);
    switch (f) {
    case Field::face: {
        const auto face = event_face(record.message);
        result = face ? *face : none_cell;
        return true;
    }
    case Field::window: {
        // GA_ROOTOWNER follows owners as well as parents, so an owned popup answers with the
        // window at the end of that chain.
        const auto face = record.message.hwnd ? face_of(GetAncestor(record.message.hwnd, GA_ROOTOWNER))
                                              : std::nullopt;
        result = face ? *face : none_cell;
        return true;
    }
    case Field::offset: result = offset_of(record); return true;
    case Field::key: result = key_of(record); return true;
    case Field::picked: result = picked_of(record); return true;
    case Field::flags: result = flags_of(record.data); return true;
    case Field::orientation:
        result = record.code == Code::scroll ? word_of(record.message.message == WM_VSCROLL ? "vertical" : "horizontal")
                                             : none_cell;
        return true;
    // The yes-or-no fields test the same data bits that flags_of turns into words.
    case Field::away_q: result = logic::cell(record.data & flag::away); return true;
    case Field::down_q: result = logic::cell(record.data & flag::down); return true;
    case Field::mid_down_q: result = logic::cell(record.data & flag::mid_down); return true;
    case Field::alt_down_q: result = logic::cell(record.data & flag::alt_down); return true;
    case Field::aux_down_q: result = logic::cell(record.data & flag::aux_down); return true;
    case Field::ctrl_q: result = logic::cell(record.data & flag::control); return true;
    case Field::shift_q: result = logic::cell(record.data & flag::shift); return true;
    default: return false;
    }
}

// send-event-os: the message an event! made by the language stands for, posted or handed
// to the pre-filter at once. False when the event's face has no window or its type makes
// no message.
bool send_event(const Cell& e, bool queued) {
    const Cell face = event::field(e, Field::face);
    if (!face.is(Type::object)) return false;
    const HWND hwnd = get_face_handle(face);
    if (!hwnd || !IsWindow(hwnd)) return false;
    // One word holds both parts: the character under key_mask and the flag bits outside it.
    const u32 bits = e.w3 & ~event::key_mask;
    WPARAM mk = 0;
    if (bits & flag::control) mk |= MK_CONTROL;
    if (bits & flag::shift) mk |= MK_SHIFT;
    if (bits & flag::down) mk |= MK_LBUTTON;
    if (bits & flag::alt_down) mk |= MK_RBUTTON;
    if (bits & flag::mid_down) mk |= MK_MBUTTON;
    if (bits & flag::aux_down) mk |= MK_XBUTTON1;
    POINT at;
    const Cell offset = event::field(e, Field::offset);
    if (offset.is(Type::pair)) {
        at = {dpi::to_device(as_pair(offset).x), dpi::to_device(as_pair(offset).y)};
    } else if (offset.is(Type::point2d)) {
        at = {dpi::to_device(point::get(offset, 1)), dpi::to_device(point::get(offset, 2))};
    }
    // Each coordinate is packed into 16 bits and keeps its sign when unpacked: -5 is stored as
    // 0xFFFB and read back as -5.
    LPARAM lparam = MAKELPARAM(at.x, at.y);
    POINT screen = at;
    // The client point is kept in `at`, because only wheel and leave messages, and the built
    // message's pt, need the screen point.
    ClientToScreen(hwnd, &screen);
    const u32 ch = e.w3 & event::key_mask;
    UINT message = 0;
    WPARAM wparam = 0;
    bool key = false;
    switch (static_cast<Code>(e.w1)) {
    case Code::down: message = WM_LBUTTONDOWN, wparam = MK_LBUTTON; break;
    case Code::up: message = WM_LBUTTONUP; break;
    case Code::mid_down: message = WM_MBUTTONDOWN, wparam = MK_MBUTTON; break;
    case Code::mid_up: message = WM_MBUTTONUP; break;
    case Code::alt_down: message = WM_RBUTTONDOWN, wparam = MK_RBUTTON; break;
    case Code::alt_up: message = WM_RBUTTONUP; break;
    // The high word names the first extra button; the low word holds the buttons that are down.
    case Code::aux_down: message = WM_XBUTTONDOWN, wparam = (1u << 16) | MK_XBUTTON1; break;
    case Code::aux_up: message = WM_XBUTTONUP, wparam = 1u << 16; break;
    case Code::dbl_click: message = WM_LBUTTONDBLCLK, wparam = MK_LBUTTON; break;
    case Code::wheel: {
        const Cell picked = event::field(e, Field::picked);
        const i32 notches = picked.is(Type::integer) ? integer::get(picked) : 0;
        message = WM_MOUSEWHEEL;
        // The signed delta goes in the high word and leaves the low word free for the MK_ bits: -1
        // notch is -120, stored as 0xFF88.
        wparam = static_cast<WPARAM>(static_cast<WORD>(static_cast<SHORT>(notches * WHEEL_DELTA))) << 16;
        lparam = MAKELPARAM(screen.x, screen.y);
        break;
    }
    case Code::over:
        if (bits & flag::away) {
            message = WM_MOUSELEAVE;
            lparam = MAKELPARAM(screen.x, screen.y);
        } else {
            message = WM_MOUSEMOVE;
            // The pre-filter drops a move whose lParam equals the last one, so without this a
            // second event at the same spot would be lost.
            loop::forget_mouse_position();
        }
        break;
    case Code::key: message = WM_CHAR, wparam = ch, key = true; break;
    // VkKeyScan returns the shift state in its high byte and the key in its low byte. Only the key
    // is kept.
    case Code::key_down: message = WM_KEYDOWN, wparam = static_cast<WPARAM>(VkKeyScan(static_cast<char16_t>(ch)) & 0xFF), key = true; break;
    case Code::key_up: message = WM_KEYUP, wparam = static_cast<WPARAM>(VkKeyScan(static_cast<char16_t>(ch)) & 0xFF), key = true; break;
    default: return false;
    }
    // For key messages wparam is the character or key itself, and button bits would change it.
    if (!key) wparam |= mk;
    // A character beyond the 16-bit range comes as its two surrogates, as typed ones do.
    WPARAM units[2] = {wparam, 0};
    int count = 1;
    if (message == WM_CHAR && ch > 0xFFFF && ch <= 0x10FFFF) {
        // For 0x1F600 the offset is 0xF600: its upper bits give 0xD83D and its low ten bits give
        // 0xDE00. The high half must go first.
        units[0] = 0xD800 + ((ch - 0x10000) >> 10);
        units[1] = 0xDC00 + ((ch - 0x10000) & 0x3FF);
        count = 2;
    }
    if (queued) {
        for (int i = 0; i < count; ++i)
            if (!PostMessage(hwnd, message, units[i], lparam)) return false;
        return true;
    }
    const i64 saved = modifier_override;
    // Key messages have no room for modifiers, so they travel in this override while the
    // pre-filter runs. Mouse messages leave it alone, having their MK_ bits.
    if (key) modifier_override = bits & injected_flags;
    try {
        for (int i = 0; i < count; ++i) {
            MSG built{hwnd, message, units[i], lparam, 0, screen, 0};
            // Only the pre-filter runs, so the event's actors are called but the message is not
            // dispatched to the window's procedure. Its result is not used.
            loop::prefilter(built);
        }
    } catch (...) {
        // An actor may raise, and the override must not outlive this event on that way out either.
        modifier_override = saved;
        throw;
    }
    modifier_override = saved;
    return true;
}

bool read_field_hook(const Cell& e, u32 number, Cell& result) { return read_field(e, number, result); }

}  // namespace

// Must run before the runtime reads native event fields or sends events, as these two hooks are
// the only way into the functions above.
void install_hooks() {
    hooks::native_event_field = read_field_hook;
    hooks::send_event = send_event;
}

}  // namespace zel::gui::events
