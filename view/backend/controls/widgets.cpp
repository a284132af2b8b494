/*
 * Keeps button-like controls and their faces in step, in both directions. The setters push a
 * face's data, text and font into its window; `notification` takes clicks back, storing the new
 * state in the face before it raises the event, so that a handler reads current values.
 * `custom_draw` and `control_colours` answer paint-time messages from the face's font and colours.
 * The face is looked up from the window handle on each message, so nothing is cached here.
 */
#include "view/backend/controls/widgets.h"

#include <cmath>

#include "platform/display/compositor.h"
#include "platform/display/controls/controls.h"
#include "platform/display/dc-attributes.h"
#include "platform/display/input.h"
#include "platform/display/message-loop.h"
#include "platform/display/system.h"
#include "platform/display/text.h"
#include "platform/display/utf16.h"
#include "platform/display/window.h"
#include "runtime/core/cell-views.h"
#include "runtime/datatypes/logic.h"
#include "runtime/text/string-utf8.h"
#include "view/backend/faces/colors.h"
#include "view/backend/faces/facets.h"
#include "view/backend/text/font.h"
#include "view/backend/text/para.h"
#include "view/backend/windows/dpi.h"
#include "view/backend/windows/events.h"
#include "view/backend/windows/window-data.h"

namespace zel::gui::widgets {
namespace {

using namespace display;
using events::Code;

// The flag counts for a `check` alone: a radio or toggle carrying it still has two states.
bool tri_state(const Cell& face) {
    return face_type_is(face, "check") && (get_flags(object_field(face, face_field::flags)) & face_flag::tri_state);
}

// Any value other than none and a logic counts as checked, so 0 or an empty string ticks the box.
// None is indeterminate only for a tri-state check, which makes this the reverse of `take_data`
// there.
WPARAM check_of(const Cell& face) {
    const Cell data = object_field(face, face_field::data);
    if (data.is(Type::none)) return tri_state(face) ? BST_INDETERMINATE : BST_UNCHECKED;
    if (data.is(Type::logic)) return logic::get(data) ? BST_CHECKED : BST_UNCHECKED;
    return BST_CHECKED;
}

// `data` from a check state: checked true, unchecked false, indeterminate none.
void take_data(HWND control, const Cell& face) {
    const auto state = static_cast<WPARAM>(SendMessage(control, BM_GETCHECK, 0, 0));
    store_field_quietly(face, face_field::data,
                        state == BST_INDETERMINATE ? none_cell : logic::cell(state == BST_CHECKED));
}

// A clicked control's face becomes the `selected` face of its window.
void select_in_window(HWND control, const Cell& face) {
    // GA_ROOT climbs past panels and other containers to the top-level window. Nothing is stored
    // when that window has no face.
    if (const std::optional<Cell> window = face_of(GetAncestor(control, GA_ROOT)))
        store_field_quietly(*window, face_field::selected, face);
}

// A WM_COMMAND tells neither where nor when the click happened, so the message handed to
// `dispatch` is rebuilt with the position and time of the last message taken from the queue. The
// position is in screen coordinates, and the macros keep the sign, which matters on a monitor left
// of or above the primary one.
int raise_event(HWND control, WPARAM wparam, LPARAM lparam, Code code) {
    const DWORD pos = GetMessagePos();
    const MSG message{control, WM_COMMAND, wparam, lparam, static_cast<DWORD>(GetMessageTime()),
                      {GET_X_LPARAM(pos), GET_Y_LPARAM(pos)}, 0};
    return events::dispatch(message, 0, code);
}

// The colour of a face's font object, when it has one with a colour tuple.
std::optional<COLORREF> font_colour(const Cell& face) {
    const Cell font = object_field(face, face_field::font);
    if (!font.is(Type::object)) return std::nullopt;
    const Cell colour = object_field(font, font_field::color);
    if (!is_color_tuple(colour)) return std::nullopt;
    // Only the three colour bytes are kept; the top byte of a COLORREF must be zero for a plain
    // RGB value.
    return tuple_to_color(colour) & 0xFFFFFF;
}

}  // namespace

void set_check_state(HWND window, const Cell& face) { SendMessage(window, BM_SETCHECK, check_of(face), 0); }

// A face without a font object gets the window's default font, so taking the font away also resets
// the control. The final 0 does not ask the control to redraw at once.
void attach_font(HWND window, const Cell& face) {
    const Cell font = object_field(face, face_field::font);
    const HFONT handle = font.is(Type::object) ? font::of_face(face, font) : font::window_default(window);
    SendMessage(window, WM_SETFONT, handle, 0);
}

// Text that is not a string empties the control. The comparison avoids setting a caption the
// control already shows.
void set_text(HWND window, const Cell& face) {
    const Cell text = object_field(face, face_field::text);
    const std::u16string wanted = text.is(Type::string) ? utf16_of(unicode::utf8_of(text)) : std::u16string();
    if (GetWindowText(window) != wanted) SetWindowText(window, wanted);
}

// Turning a radio off also tells its parent, with notification code 3, which `notification`
// answers by raising `change`. The check state must be set first, because that branch acts only on
// a radio that reads unchecked. A radio turned on sends nothing from here.
void apply_data(HWND window, const Cell& face) {
    const bool radio = face_type_is(face, "radio");
    if (!radio && !face_type_is(face, "check") && !face_type_is(face, "toggle")) return;
    set_check_state(window, face);
    if (!radio) return;
    const Cell data = object_field(face, face_field::data);
    if (data.is(Type::logic) && logic::get(data)) return;
    const HWND parent = GetParent(window);
    if (parent)
        SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<int>(GetWindowLongPtr(window, GWLP_ID)), 3),
                    static_cast<LPARAM>(window));
}

// True means the control belongs to one of the face types handled here, even when the particular
// code is ignored; false leaves the command to the caller.
bool notification(HWND, WPARAM wparam, LPARAM lparam) {
    const auto control = static_cast<HWND>(lparam);
    // Commands from menus and accelerators carry no control handle, so they end here.
    const std::optional<Cell> found = control ? face_of(control) : std::nullopt;
    if (!found) return false;
    const Cell face = *found;
    const WORD code = HIWORD(wparam);
    if (face_type_is(face, "button")) {
        if (code != BN_CLICKED) return true;
        select_in_window(control, face);
        raise_event(control, wparam, lparam, Code::click);
    } else if (face_type_is(face, "toggle") || face_type_is(face, "check")) {
        if (code != BN_CLICKED) return true;
        // A tri-state box is moved on once more, so that clicks go unchecked, indeterminate,
        // checked.
        if (tri_state(face)) {
            // The control has already advanced by itself when the click is told. From unchecked
            // (0) it reads 1 and is set to 2, indeterminate; from 2 it reads 0 and is set to 1,
            // checked; from 1 it reads 2 and is set to 0. This has to come before `take_data`,
            // which reads the final state.
            const auto state = static_cast<WPARAM>(SendMessage(control, BM_GETCHECK, 0, 0));
            SendMessage(control, BM_SETCHECK, (state + 1) % 3, 0);
        }
        take_data(control, face);
        select_in_window(control, face);
        raise_event(control, wparam, lparam, Code::change);
    } else if (face_type_is(face, "radio")) {
        if (code == BN_CLICKED) {
            const bool checked = SendMessage(control, BM_GETCHECK, 0, 0) == static_cast<LRESULT>(BST_CHECKED);
            // A radio that already reads checked, or a click told while Tab is held down (the high
            // bit of the key state), stores nothing and raises no event.
            if (checked || (GetKeyState(VK_TAB) & 0x8000)) return true;
            take_data(control, face);
            select_in_window(control, face);
            raise_event(control, wparam, lparam, Code::click);
        } else if (code == 3 && SendMessage(control, BM_GETCHECK, 0, 0) == 0) {
            // Unlike a click, this neither stores `data` nor moves the window's `selected`.
            raise_event(control, wparam, lparam, Code::change);
        }
    } else {
        return false;
    }
    return true;
}

// Returning 0 lets the control paint itself. Only a face with a font object has its caption drawn
// here, at the prepaint stage, and CDRF_SKIPDEFAULT then stops the control from drawing its own
// over it.
LRESULT custom_draw(LPARAM lparam) {
    const auto* draw = reinterpret_cast<const NMCUSTOMDRAW*>(lparam);
    if (!draw || draw->hdr.code != NM_CUSTOMDRAW || draw->dwDrawStage != CDDS_PREPAINT) return 0;
    const std::optional<Cell> found = face_of(draw->hdr.hwndFrom);
    if (!found) return 0;
    const Cell face = *found;
    const bool boxed = face_type_is(face, "check") || face_type_is(face, "radio");
    if (!boxed && !face_type_is(face, "button") && !face_type_is(face, "toggle")) return 0;
    const Cell font = object_field(face, face_field::font);
    if (!font.is(Type::object)) return 0;
    const Cell para = object_field(face, face_field::para);
    UINT format = para.is(Type::object) ? para::text_format(para) : DT_CENTER | DT_VCENTER;
    // DrawText honours vertical centring only for single-line text, so word breaking from the para
    // is dropped.
    format = (format & ~DT_WORDBREAK) | DT_SINGLELINE;
    RECT box = draw->rc;
    // The caption starts 16 logical units in, leaving the mark's place free; at 150% scaling that
    // is 24 pixels.
    if (boxed) box.left += dpi::to_device(16);
    set_source_colour(draw->hdc, font_colour(face).value_or(GetSysColor(COLOR_BTNTEXT)));
    SetBkMode(draw->hdc, TRANSPARENT);
    DrawText(draw->hdc, access_caption(GetWindowText(draw->hdr.hwndFrom)).text, &box, format,
             font::of_face(face, font));
    return CDRF_SKIPDEFAULT;
}

// The brush returned paints the control's background, and 0 leaves the default colours. A colour
// tuple on the face decides first; a font colour alone changes the text and picks a background by
// message.
LRESULT control_colours(UINT message, WPARAM wparam, LPARAM lparam) {
    const auto control = static_cast<HWND>(lparam);
    std::optional<Cell> found = face_of(control);
    // A group box's frame is a control of its own, which paints in the group box's colours.
    if (!found) {
        const HWND parent = GetParent(control);
        const WindowRecord* record = parent ? window_record(parent) : nullptr;
        // The companion check keeps an ordinary child without a face from taking its parent's
        // colours.
        if (record && record->companion == control) found = face_of(parent);
    }
    if (!found) return 0;
    const Cell face = *found;
    const auto dc = reinterpret_cast<HDC>(wparam);
    const std::optional<COLORREF> text = font_colour(face);
    if (text) SetTextColor(dc, *text);
    const Cell colour = object_field(face, face_field::color);
    if (is_color_tuple(colour)) {
        const COLORREF background = tuple_to_color(colour) & 0xFFFFFF;
        SetBkColor(dc, background);
        if (!text) SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        // The stock DC brush paints in the colour set on this dc, so there is no brush to create
        // for each colour or to free afterwards.
        SetDCBrushColor(dc, background);
        return static_cast<LRESULT>(GetStockObject(DC_BRUSH));
    }
    if (!text) return 0;
    if (message == WM_CTLCOLORSTATIC) {
        // With no background colour of its own, a static control shows its text straight over the
        // button-face brush, without a box of another colour behind the letters.
        SetBkMode(dc, TRANSPARENT);
        return static_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    return static_cast<LRESULT>(GetStockObject(DC_BRUSH));
}

}  // namespace zel::gui::widgets
