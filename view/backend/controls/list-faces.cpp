#include "view/backend/controls/list-faces.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>

#include "platform/display/controls/combo-box.h"
#include "platform/display/controls/controls.h"
#include "platform/display/controls/list-box.h"
#include "platform/display/input.h"
#include "platform/display/message-loop.h"
#include "platform/display/text.h"
#include "platform/display/utf16.h"
#include "platform/display/window.h"
#include "runtime/core/cell-views.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/word.h"
#include "runtime/text/string-utf8.h"
#include "view/backend/controls/edit-faces.h"
#include "view/backend/controls/menu.h"
#include "view/backend/controls/widgets.h"
#include "view/backend/faces/facets.h"
#include "view/backend/windows/events.h"
#include "view/backend/windows/window-data.h"

namespace zel::gui::list_faces {

using namespace display;
using events::Code;

WNDPROC combo_base = nullptr;

namespace {

// What a list keeps beside its items: the widest item measured, its horizontal extent.
struct ListRecord {
    LONG widest = 0;
    // Every value of `data` is a string: its items stand at the values' own indices.
    bool only_items = true;
};

// The record of a list's window, made on first need (null for a window gone).
ListRecord* list_record(HWND window) {
    WindowRecord* record = window_record(window);
    if (!record) return nullptr;
    if (!record->type_record) record->type_record = std::make_shared<ListRecord>();
    return static_cast<ListRecord*>(record->type_record.get());
}

bool is_text_list(const Cell& face) { return face_type_is(face, "text-list"); }

// The words a series sends before it changes; the words sent after the change follow them.
bool before_change(const Cell& action) {
    if (!action.is(Type::word)) return false;
    for (const char* name : {"insert", "append", "poke", "change", "remove", "take", "clear", "put", "move", "reverse",
                             "random", "trim", "swap", "sort"})
        if (word::is_named(action, name)) return true;
    return false;
}

bool named_any(const Cell& word, std::initializer_list<const char*> names) {
    if (!word.is(Type::word)) return false;
    for (const char* name : names)
        if (word::is_named(word, name)) return true;
    return false;
}

// The messages of the face's control: the list box's, or the combo box's.
struct Messages {
    UINT reset, add, insert, remove, count, set_selection, get_selection;
};
constexpr Messages list_messages{LB_RESETCONTENT, LB_ADDSTRING,  LB_INSERTSTRING, LB_DELETESTRING,
                                 LB_GETCOUNT,     LB_SETCURSEL, LB_GETCURSEL};
constexpr Messages combo_messages{CB_RESETCONTENT, CB_ADDSTRING,  CB_INSERTSTRING, CB_DELETESTRING,
                                  CB_GETCOUNT,     CB_SETCURSEL, CB_GETCURSEL};
const Messages& messages_of(const Cell& face) { return is_text_list(face) ? list_messages : combo_messages; }

// The face's `data` block and the number of its values from its head.
struct Data {
    Node node = 0;
    u32 length = 0;
    Cell at(u32 i) const { return *block::cell_at(block_cell(node), i); }
};
std::optional<Data> data_of(const Cell& face) {
    const Cell data = object_field(face, face_field::data);
    if (!data.is(Type::block)) return std::nullopt;
    const Node node = as_series(data).node;
    return Data{node, series::buffer_length(block_cell(node))};
}

bool is_item(const Cell& value) { return series::any_string(value.type()); }

// The strings among the values [from, to) of the data: the items they stand for.
i32 items_in(const Data& d, u32 from, u32 to) {
    i32 n = 0;
    for (u32 i = from; i < std::min(to, d.length); ++i) n += is_item(d.at(i)) ? 1 : 0;
    return n;
}

// A list's horizontal extent follows the widest item, measured as the sum of its
// characters' advances in the list's font (quick enough for the longest lists).
void measure(HWND window, const std::u16string& text) {
    ListRecord* list = list_record(window);
    const LONG width = advance_width(static_cast<HFONT>(SendMessage(window, WM_GETFONT, 0, 0)), text);
    if (!list || width <= list->widest) return;
    list->widest = width;
    SendMessage(window, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(width), 0);
}

// Puts the item of a data value at `at` of the control (-1: at the end); a value that is no
// string is left out.
void put_item(HWND window, const Cell& face, const Cell& value, i32 at) {
    if (!is_item(value)) {
        if (ListRecord* list = list_record(window)) list->only_items = false;
        return;
    }
    const std::u16string text = utf16_of(unicode::utf8_of(value));
    const Messages& m = messages_of(face);
    if (at < 0) SendMessage(window, m.add, 0, reinterpret_cast<LPARAM>(text.c_str()));
    else SendMessage(window, m.insert, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text.c_str()));
    if (is_text_list(face)) measure(window, text);
}

void apply_selected(HWND window, const Cell& face) {
    const Cell selected = object_field(face, face_field::selected);
    const i32 n = selected.is(Type::integer) ? integer::get(selected) : 0;
    SendMessage(window, messages_of(face).set_selection, static_cast<WPARAM>(n > 0 ? n - 1 : -1), 0);
}

// The selection from `selected`; a combo box's text stays the face's `text`.
void apply_selection_and_text(HWND window, const Cell& face) {
    apply_selected(window, face);
    if (!is_text_list(face)) widgets::set_text(window, face);
}

// Every item anew from `data`, then the selection and the text.
void fill(HWND window, const Cell& face) {
    const Messages& m = messages_of(face);
    SendMessage(window, m.reset, 0, 0);
    if (WindowRecord* record = window_record(window)) record->type_record.reset();
    if (const std::optional<Data> d = data_of(face))
        for (u32 i = 0; i < d->length; ++i) put_item(window, face, d->at(i), -1);
    apply_selection_and_text(window, face);
}

int raise(HWND control, WORD code, Code event, u32 data = 0) {
    return edit_faces::raise_event(control, WM_COMMAND, MAKEWPARAM(0, code), static_cast<LPARAM>(control), event, data);
}

// The face becomes its window's `selected` face, then hears of the focus.
void focus(HWND control, const Cell& face, WORD code) {
    if (const std::optional<Cell> window = face_of(GetAncestor(control, GA_ROOTOWNER)))
        store_field_quietly(*window, face_field::selected, face);
    raise(control, code, Code::focus);
}

// A combo box's `change` takes its text into the face's first, unless the face keeps its
// own.
void change(HWND control, const Cell& face, WORD code) {
    if (!is_text_list(face) && !(get_flags(object_field(face, face_field::flags)) & face_flag::no_sync))
        edit_faces::copy_text(control, face);
    raise(control, code, Code::change);
}

bool selected_is(const Cell& face, i32 n) {
    const Cell selected = object_field(face, face_field::selected);
    return selected.is(Type::integer) && integer::get(selected) == n;
}

// The user chose an item: `select` with it, which may refuse the change (its actor answers
// `stop`); else `selected` takes it, as a script sets it, so that the face's `text` becomes
// the item's, and `change` follows.
void selection_changed(HWND control, const Cell& face, WORD code) {
    const UINT get = messages_of(face).get_selection;
    i32 item = static_cast<i32>(SendMessage(control, get, 0, 0));
    if (selected_is(face, item + 1)) return;
    if (face_type_is(face, "drop-down")) edit_faces::copy_text(control, face);
    const int answer = raise(control, code, Code::select, static_cast<u32>(item));
    if (!IsWindow(control)) return;
    if (object_field(face, face_field::state).is(Type::block)) item = static_cast<i32>(SendMessage(control, get, 0, 0));
    if (selected_is(face, item + 1)) return;
    store_field(face, face_field::selected, integer::cell(item + 1));
    if (answer == 1 && IsWindow(control)) change(control, face, code);
}

}  // namespace

LRESULT combo_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_MENUSELECT: menu::record_selection(wparam, lparam); return 0;
    case WM_COMMAND:
        if (!lparam && menu::command(window, wparam, lparam)) return 0;
        break;
    default: break;
    }
    return CallWindowProc(combo_base, window, message, wparam, lparam);
}

bool is_list(const Cell& face) {
    return is_text_list(face) || face_type_is(face, "drop-down") || face_type_is(face, "drop-list");
}

DWORD styles(const Cell& face, u32 flags, DWORD& ex_style) {
    if (face_type_is(face, "drop-down")) return CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_HASSTRINGS;
    if (face_type_is(face, "drop-list")) return CBS_DROPDOWNLIST | CBS_HASSTRINGS;
    if (!(flags & face_flag::no_border)) ex_style |= WS_EX_CLIENTEDGE;
    return LBS_NOINTEGRALHEIGHT | LBS_NOTIFY;
}

void set_up(HWND window, const Cell& face) {
    widgets::attach_font(window, face);
    fill(window, face);
}

void apply(HWND window, const Cell& face, u32 changed) {
    auto on = [changed](u32 field) { return (changed & (1u << field)) != 0; };
    if (on(face_field::font)) widgets::attach_font(window, face);
    if (on(face_field::data)) fill(window, face);
    if (on(face_field::selected) && !on(face_field::data)) apply_selected(window, face);
}

bool follow_data(const Cell& face, const Cell& target, const Cell& action, i32 index, i32 part) {
    const HWND window = get_face_handle(face);
    const std::optional<Data> d = data_of(face);
    if (!window || !IsWindow(window) || !d || index < 0) return false;
    if (!is_text_list(face) && part <= 0) return false;
    const Messages& m = messages_of(face);
    const auto from = static_cast<u32>(index), to = from + static_cast<u32>(std::max(part, 0));
    // Where the items of the changed values stand, counted quickly when every value is one.
    const ListRecord* list = list_record(window);
    const bool only_items = list && list->only_items;
    const i32 at = only_items ? static_cast<i32>(std::min(from, d->length)) : items_in(*d, 0, from);
    auto remove_items = [&](i32 n) {
        for (i32 i = 0; i < n; ++i) SendMessage(window, m.remove, static_cast<WPARAM>(at), 0);
    };
    auto insert_items = [&] {
        const bool at_end = at == static_cast<i32>(SendMessage(window, m.count, 0, 0));
        i32 next = at;
        for (u32 i = from; i < std::min(to, d->length); ++i) {
            const Cell value = d->at(i);
            put_item(window, face, value, at_end ? -1 : next);
            next += is_item(value) ? 1 : 0;
        }
    };
    if (series::any_string(target.type())) {
        // One item edited in place: the change names it.
        if (before_change(action)) return true;
        remove_items(1);
        insert_items();
    } else if (named_any(action, {"remove", "take", "clear"})) {
        remove_items(items_in(*d, from, to));
    } else if (named_any(action, {"inserted", "appended", "poked", "changed"})) {
        // The control still holds the items the change replaced: as many as it holds beyond
        // those of the data outside the changed range.
        const i32 held = static_cast<i32>(SendMessage(window, m.count, 0, 0));
        const u32 end = std::min(to, d->length);
        const i32 outside = only_items ? static_cast<i32>(d->length - end + std::min(from, end))
                                       : items_in(*d, 0, d->length) - items_in(*d, from, to);
        remove_items(std::clamp(held - outside, 0, held - at));
        insert_items();
    } else if (before_change(action)) {
        return true;
    } else {
        fill(window, face);
        return true;
    }
    apply_selection_and_text(window, face);
    return true;
}

bool command(WPARAM wparam, LPARAM lparam) {
    const auto control = static_cast<HWND>(lparam);
    const std::optional<Cell> found = control ? face_of(control) : std::nullopt;
    if (!found || !is_list(*found)) return false;
    const Cell face = *found;
    const bool text_list = is_text_list(face);
    const WORD code = HIWORD(wparam);
    switch (code) {
    case LBN_SELCHANGE: selection_changed(control, face, code); break;
    case CBN_SETFOCUS:
        if (!text_list) focus(control, face, code);
        break;
    case LBN_SETFOCUS:  // CBN_KILLFOCUS for a combo box
        if (text_list) focus(control, face, code);
        else raise(control, code, Code::unfocus);
        break;
    case LBN_KILLFOCUS:  // CBN_EDITCHANGE for a combo box
        change(control, face, code);
        if (text_list && IsWindow(control)) raise(control, code, Code::unfocus);
        break;
    default: break;
    }
    return true;
}

i32 item_at(HWND window, POINT screen) {
    if (!window_face_is(window, "text-list")) return 0;
    return LBItemFromPt(window, screen, 0) + 1;
}

}  // namespace zel::gui::list_faces
