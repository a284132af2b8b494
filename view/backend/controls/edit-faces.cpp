#include "view/backend/controls/edit-faces.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "platform/display/clipboard.h"
#include "platform/display/controls/combo-box.h"
#include "platform/display/controls/controls.h"
#include "platform/display/controls/edit.h"
#include "platform/display/input.h"
#include "platform/display/message-loop.h"
#include "platform/display/system.h"
#include "platform/display/text.h"
#include "platform/display/utf16.h"
#include "platform/display/window.h"
#include "runtime/core/cell-views.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/handle.h"
#include "runtime/datatypes/ownership.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/word.h"
#include "runtime/io/print-hooks.h"
#include "runtime/names/context.h"
#include "runtime/names/symbol.h"
#include "runtime/text/string-utf8.h"
#include "view/backend/faces/facets.h"
#include "view/backend/text/font.h"
#include "view/backend/text/para.h"
#include "view/backend/windows/events.h"
#include "view/backend/windows/options.h"
#include "view/backend/windows/window-data.h"

namespace zel::gui::edit_faces {
namespace {

using namespace display;
using events::Code;

// The EDIT control's procedure, which `ZelArea`'s forwards to.
WNDPROC edit_base = nullptr;
// The room a text set from the face gets beyond its length.
constexpr size_t limit_room = 32768;
constexpr char16_t password_char = u'\u25CF';

bool is_area(const Cell& face) { return face_type_is(face, "area"); }

// The control the face's own text is being put into: the change it then reports is the
// script's doing, not a user's, and raises no `change` (nor reloads the face's text,
// which may hold what the control cannot, such as a NUL).
HWND setting_text = 0;
// The control whose text copy_text is telling the face's owner of, until the backend hears
// of it: the control holds that text already.
HWND copying_text = 0;
// One of these marks on a control while its text passes one way, the mark before it put
// back after.
struct Marking {
    HWND& mark;
    HWND outer;
    Marking(HWND& marked, HWND window) : mark(marked), outer(marked) { mark = window; }
    ~Marking() { mark = outer; }
    Marking(const Marking&) = delete;
    Marking& operator=(const Marking&) = delete;
};

// The face's text as the control holds it: LF line ends become CR LF in an area.
std::u16string control_text(const Cell& face) {
    const Cell text = object_field(face, face_field::text);
    if (!text.is(Type::string)) return {};
    const std::u16string plain = utf16_of(unicode::utf8_of(text));
    if (!is_area(face)) return plain;
    std::u16string out;
    out.reserve(plain.size() + plain.size() / 16);
    for (char16_t c : plain) {
        if (c == u'\n') out += u'\r';
        out += c;
    }
    return out;
}

bool high(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// Walks the control's text (UTF-16 units, CR LF line ends) and the face's (characters, LF
// line ends) together until either reaches its limit: the position in both.
struct Positions {
    size_t units = 0, chars = 0;
};
Positions walk(std::u16string_view text, size_t units, size_t chars) {
    Positions at;
    while (at.units < units && at.chars < chars && at.units < text.size()) {
        const bool pair = at.units + 1 < text.size() &&
                          ((text[at.units] == u'\r' && text[at.units + 1] == u'\n') || high(text[at.units]));
        at.units += pair ? 2 : 1;
        ++at.chars;
    }
    return at;
}
size_t control_position(std::u16string_view text, size_t chars) { return walk(text, SIZE_MAX, chars).units; }
size_t face_position(std::u16string_view text, size_t units) { return walk(text, units, SIZE_MAX).chars; }

// Sets a field of the face as code would, its on-change* running.
void set_field(const Cell& face, u32 index, const Cell& value) {
    const Node ctx = as_object(face).context;
    Cell word = *context::word_at(ctx, index);
    as_word(word).index = index;
    context::set_in(word, value, ctx, true);
}

// The control's selection as the face's `selected`: a pair of the first and the last
// character, none when nothing is selected.
void copy_selection(HWND window, const Cell& face) {
    DWORD start = 0, end = 0;
    SendMessage(window, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    Cell selected = none_cell;
    if (start != end) {
        const std::u16string text = GetWindowText(window);
        selected = pair::cell(static_cast<i32>(face_position(text, start)) + 1, static_cast<i32>(face_position(text, end)));
    }
    store_field_quietly(face, face_field::selected, selected);
}

void apply_selection(HWND window, const Cell& face) {
    const Cell selected = object_field(face, face_field::selected);
    if (!selected.is(Type::pair)) return;
    const i32 a = as_pair(selected).x, b = as_pair(selected).y;
    const i32 first = std::max(std::min(a, b) - 1, 0), last = std::max(std::max(a, b), 0);
    const std::u16string text = GetWindowText(window);
    SendMessage(window, EM_SETSEL, control_position(text, static_cast<size_t>(first)),
                static_cast<LPARAM>(control_position(text, static_cast<size_t>(last))));
}

// The room the control gives a text of `length` units.
void make_room(HWND window, size_t length) {
    if (length >= static_cast<size_t>(SendMessage(window, EM_GETLIMITTEXT, 0, 0)))
        SendMessage(window, EM_LIMITTEXT, length + limit_room, 0);
}

// What an area's lines measure: the widths and heights met before, by the line's text.
struct Measures {
    HFONT font = 0;
    LONG width = -1;
    bool wraps = false;
    std::unordered_map<std::u16string, SIZE> lines;
};

bool wraps(const Cell& face) {
    const Cell para = object_field(face, face_field::para);
    if (!para.is(Type::object)) return false;
    const Cell wrap = object_field(para, para_field::wrap_q);
    return wrap.is(Type::none) || logic_on(wrap);
}

// An area shows its vertical bar when its lines are as tall as its client area, its
// horizontal one (when it has one and does not wrap) when a line is wider; an area without
// text shows neither. Lines are measured as they show, in the control's font.
void measure_bars(HWND window, const Cell& face) {
    WindowRecord* record = window_record(window);
    if (!record) return;
    const std::u16string text = GetWindowText(window);
    const DWORD style = static_cast<DWORD>(GetWindowLongPtr(window, GWL_STYLE));
    if (text.empty()) {
        ShowScrollBar(window, SB_VERT, 0);
        if (style & WS_HSCROLL) ShowScrollBar(window, SB_HORZ, 0);
        return;
    }
    RECT client;
    GetClientRect(window, &client);
    HFONT font = static_cast<HFONT>(SendMessage(window, WM_GETFONT, 0, 0));
    if (!font) font = GetStockFont();
    const bool wrapping = wraps(face);
    auto measures = std::static_pointer_cast<Measures>(record->type_record);
    if (!measures || measures->font != font || measures->width != client.width() || measures->wraps != wrapping) {
        measures = std::make_shared<Measures>();
        measures->font = font;
        measures->width = client.width();
        measures->wraps = wrapping;
        record->type_record = measures;
    }
    // The lines typed over stay measured until they outnumber the text's own twice over.
    const size_t line_count = static_cast<size_t>(std::count(text.begin(), text.end(), u'\n')) + 1;
    if (measures->lines.size() > 2 * line_count + 4096) measures->lines.clear();
    LONG height = 0, widest = 0;
    size_t from = 0;
    for (;;) {
        size_t end = text.find(u"\r\n", from);
        const std::u16string line = text.substr(from, end == std::u16string::npos ? std::u16string::npos : end - from);
        auto found = measures->lines.find(line);
        if (found == measures->lines.end()) {
            RECT r{0, 0, 0x7FFFFFFF, 0};
            DrawText(nullptr, line.empty() ? u" " : line, &r, DT_CALCRECT | DT_EXPANDTABS | DT_SINGLELINE, font);
            SIZE size{line.empty() ? 0 : r.width(), r.height()};
            if (wrapping && size.cx > client.width()) {
                RECT wrapped{0, 0, client.width(), 0};
                DrawText(nullptr, line, &wrapped, DT_CALCRECT | DT_EXPANDTABS | DT_WORDBREAK, font);
                size.cy = wrapped.height();
            }
            found = measures->lines.emplace(line, size).first;
        }
        height += found->second.cy;
        widest = std::max(widest, found->second.cx);
        if (end == std::u16string::npos) break;
        from = end + 2;
    }
    ShowScrollBar(window, SB_VERT, height >= client.height() ? 1 : 0);
    if ((style & WS_HSCROLL) && !wrapping) ShowScrollBar(window, SB_HORZ, widest > client.width() ? 1 : 0);
}

HFONT font_of(HWND window, const Cell& face) {
    const Cell font = object_field(face, face_field::font);
    if (font.is(Type::object)) return font::of_face(face, font);
    return font::window_default(window);
}

// The procedure of `ZelArea` and `ZelField`: a release of a key or of the mouse reports the
// selection; Ctrl+A selects all of an area; a field keeps Enter and Tab out of its text;
// a paste gets room beyond the limit. Everything goes on to the EDIT control.
LRESULT edit_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_KEYUP:
    case WM_LBUTTONUP:
        if (const std::optional<Cell> face = face_of(window)) {
            copy_selection(window, *face);
            raise_event(window, message, wparam, lparam, Code::select);
            if (!IsWindow(window)) return 0;
        }
        break;
    case WM_CHAR: {
        const bool multiline = GetWindowLongPtr(window, GWL_STYLE) & ES_MULTILINE;
        if (multiline && wparam == 1) {
            SendMessage(window, EM_SETSEL, 0, -1);
            return 1;
        }
        if (!multiline && (wparam == 13 || wparam == 9)) return 0;
        break;
    }
    case WM_PASTE:
        if (OpenClipboard(window)) {
            const std::optional<std::string> bytes = GetClipboardData(CF_UNICODETEXT);
            CloseClipboard();
            if (bytes) {
                // The room counts the pasted text as the control stores it (each line end two
                // units), so that it arrives whole.
                const bool multiline = GetWindowLongPtr(window, GWL_STYLE) & ES_MULTILINE;
                make_room(window, static_cast<size_t>(GetWindowTextLength(window)) +
                                      controls::stored_length(utf16_of_bytes(*bytes), multiline));
            }
        }
        break;
    default: break;
    }
    return CallWindowProc(edit_base, window, message, wparam, lparam);
}

// Registers `name` as a superclass of `base`: its record with the backend's window data,
// and, given a procedure, that procedure in front of the base's (kept in `saved`).
void superclass(const char16_t* base, const char16_t* name, WNDPROC procedure, WNDPROC* saved) {
    WNDCLASSEX info;
    if (!GetClassInfoEx(base, &info)) {
        stdio::write_output_line("*** Error in GetClassInfoEx");
    }
    info.cbWndExtra = 80;
    info.lpszClassName = name;
    if (procedure) {
        *saved = info.lpfnWndProc;
        info.lpfnWndProc = procedure;
    }
    RegisterClassEx(info);
}

MSG message_of(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    const DWORD pos = GetMessagePos();
    return MSG{window, message, wparam, lparam, static_cast<DWORD>(GetMessageTime()),
               {GET_X_LPARAM(pos), GET_Y_LPARAM(pos)}, 0};
}

}  // namespace

int raise_event(HWND window, UINT message, WPARAM wparam, LPARAM lparam, Code code, u32 data) {
    return events::dispatch(message_of(window, message, wparam, lparam), data, code);
}

void copy_text(HWND window, const Cell& face) {
    const std::string utf8 = utf8_of(GetWindowText(window));
    Cell text = object_field(face, face_field::text);
    std::string plain;
    plain.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i)
        if (!(utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')) plain += utf8[i];
    if (!text.is(Type::string)) {
        set_field(face, face_field::text, unicode::string_of_utf8(plain));
        return;
    }
    if (unicode::utf8_of(text) == plain && as_series(text).index == 0) return;
    as_series(text).index = 0;
    unicode::load_utf8(reinterpret_cast<const u8*>(plain.data()), static_cast<u32>(plain.size()), as_series(text).node,
                       nullptr, false);
    const Cell action = word_cell(Type::word, 0, symbol::intern_cstring("changed"), context::no_index);
    const Marking copying(copying_text, window);
    ownership::notify(text, &action, none_cell, 0, static_cast<i32>(series::buffer_length(text)));
}

bool copied_from_control(const Cell& face) {
    if (!copying_text || get_face_handle(face) != copying_text) return false;
    copying_text = 0;
    return true;
}

void register_classes() {
    controls::register_edit_class();
    superclass(u"EDIT", u"ZelArea", edit_proc, &edit_base);
    superclass(u"ZelArea", u"ZelField", nullptr, nullptr);
}

void unregister_classes() {
    UnregisterClass(u"ZelField");
    UnregisterClass(u"ZelArea");
}

bool is_edit(const Cell& face) { return face_type_is(face, "field") || is_area(face); }

DWORD styles(const Cell& face, u32 flags, DWORD& ex_style) {
    const bool para = object_field(face, face_field::para).is(Type::object);
    DWORD style = 0;
    if (is_area(face)) {
        if (!para) style |= WS_HSCROLL | ES_AUTOHSCROLL | ES_NOHIDESEL;
    } else {
        if (flags & face_flag::password) style |= ES_PASSWORD;
        if (!para) style |= ES_NOHIDESEL;
    }
    if (!(flags & face_flag::no_border)) ex_style |= WS_EX_CLIENTEDGE;
    return style;
}

void set_up(HWND window, const Cell& face) {
    SendMessage(window, WM_SETFONT, font_of(window, face), 0);
    if (is_area(face)) {
        apply_tabs(window, object_field(face, face_field::options));
        set_text(window, face);
    } else {
        apply_hint(window, object_field(face, face_field::options));
    }
    if (!object_field(face, face_field::selected).is(Type::none)) apply_selection(window, face);
}

void set_text(HWND window, const Cell& face) {
    const std::u16string text = control_text(face);
    if (text == GetWindowText(window)) return;
    make_room(window, text.size());
    {
        const Marking setting(setting_text, window);
        SetWindowText(window, text);
        if (static_cast<size_t>(GetWindowTextLength(window)) >= static_cast<size_t>(SendMessage(window, EM_GETLIMITTEXT, 0, 0))) {
            SendMessage(window, EM_LIMITTEXT, text.size() + 16, 0);
            SetWindowText(window, text);
        }
    }
    if (is_area(face) && IsWindow(window)) measure_bars(window, face);
}

void select_on_focus(HWND window, const Cell& face) {
    if (face_type_is(face, "drop-down")) SendMessage(window, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
    else if (face_type_is(face, "field") && !object_field(face, face_field::selected).is(Type::pair))
        SendMessage(window, EM_SETSEL, 0, -1);
}

void apply(HWND window, const Cell& face, u32 changed) {
    auto on = [changed](u32 field) { return (changed & (1u << field)) != 0; };
    if (on(face_field::font)) SendMessage(window, WM_SETFONT, font_of(window, face), 1);
    if ((on(face_field::size) || on(face_field::font)) && is_area(face)) measure_bars(window, face);
    if (on(face_field::selected)) apply_selection(window, face);
    if (on(face_field::flags) && !is_area(face)) {
        const bool password = get_flags(object_field(face, face_field::flags)) & face_flag::password;
        SendMessage(window, EM_SETPASSWORDCHAR, password ? password_char : 0, 0);
        SetFocus(window);
    }
}

bool command(WPARAM wparam, LPARAM lparam) {
    const HWND control = static_cast<HWND>(lparam);
    if (!control) return false;
    const std::optional<Cell> found = face_of(control);
    if (!found || !is_edit(*found)) return false;
    const Cell face = *found;
    switch (HIWORD(wparam)) {
    case EN_CHANGE:
        if (control == setting_text) return true;
        if (!(get_flags(object_field(face, face_field::flags)) & face_flag::no_sync)) copy_text(control, face);
        if (is_area(face) && IsWindow(control)) {
            make_room(control, static_cast<size_t>(GetWindowTextLength(control)) + 1);
            measure_bars(control, face);
        }
        raise_event(control, WM_COMMAND, wparam, lparam, Code::change);
        return true;
    case EN_SETFOCUS: {
        // The face is its window's `selected` one before the window hears of it.
        if (const std::optional<Cell> window = face_of(GetAncestor(control, GA_ROOTOWNER)))
            store_field_quietly(*window, face_field::selected, face);
        raise_event(control, WM_COMMAND, wparam, lparam, Code::focus);
        return true;
    }
    case EN_KILLFOCUS: raise_event(control, WM_COMMAND, wparam, lparam, Code::unfocus); return true;
    default: return false;
    }
}

void update_text(const Cell&, const Cell* args, Cell& result) {
    const Cell face = args[0];
    result = none_cell;
    const HWND window = get_face_handle(face);
    if (window && IsWindow(window)) copy_text(window, face);
}

AreaContent area_content(HWND window) {
    AreaContent content;
    content.text = GetWindowText(window);
    SendMessage(window, EM_GETSEL, reinterpret_cast<WPARAM>(&content.start), reinterpret_cast<LPARAM>(&content.end));
    content.focused = GetFocus() == window;
    return content;
}

void restore_area(HWND made, const Cell& face, const AreaContent& content) {
    if (GetWindowText(made) != content.text) {
        make_room(made, content.text.size());
        SetWindowText(made, content.text);
        measure_bars(made, face);
    }
    SendMessage(made, EM_SETSEL, content.start, content.end);
    if (content.focused) SetFocus(made);
}

}  // namespace zel::gui::edit_faces
