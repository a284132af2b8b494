#include "view/backend/controls/tab-panel.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>

#include "platform/display/controls/controls.h"
#include "platform/display/controls/tab-control.h"
#include "platform/display/message-loop.h"
#include "platform/display/utf16.h"
#include "platform/display/window.h"
#include "runtime/core/cell-views.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/ownership.h"
#include "runtime/datatypes/point.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/word.h"
#include "runtime/text/string-utf8.h"
#include "view/backend/faces/facets.h"
#include "view/backend/faces/points.h"
#include "view/backend/windows/dpi.h"
#include "view/backend/windows/events.h"
#include "view/backend/windows/window-data.h"

namespace zel::gui::tab_panel {
namespace {

using namespace display;
using events::Code;

int tab_count(HWND window) { return static_cast<int>(SendMessage(window, TCM_GETITEMCOUNT, 0, 0)); }

void insert_tab(HWND window, int at, const Cell& text) {
    const std::u16string title = utf16_of(unicode::utf8_of(text));
    TCITEM item;
    item.mask = TCIF_TEXT;
    item.pszText = title.c_str();
    SendMessage(window, TCM_INSERTITEMW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&item));
}

// The strings of `data` from its position up to buffer index `end`: the tabs they make.
int strings_before(const Cell& data, u32 end) {
    int n = 0;
    const u32 last = std::min(end, series::buffer_length(data));
    for (u32 i = as_series(data).index; i < last; ++i)
        if (block::cell_at(data, i)->is(Type::string)) ++n;
    return n;
}

// Sends the tab control's parent the notification the control sends for a user's choice.
void tell_parent(HWND window, UINT code) {
    const HWND parent = GetParent(window);
    if (!parent) return;
    NMHDR header{window, static_cast<UINT_PTR>(GetWindowLongPtr(window, GWLP_ID)), code};
    SendMessage(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

int raise_event(HWND window, LPARAM lparam, Code code, u32 data) {
    return events::dispatch(events::notification_message(window, lparam), data, code);
}

// Page `n` (0-based) of the face's pane, when it is a face.
std::optional<Cell> page_at(const Cell& face, i64 n) {
    const Cell pane = object_field(face, face_field::pane);
    if (!pane.is(Type::block) || n < 0) return std::nullopt;
    const u64 at = as_series(pane).index + static_cast<u64>(n);
    if (at >= series::buffer_length(pane)) return std::nullopt;
    const Cell page = *block::cell_at(pane, static_cast<u32>(at));
    return page.is(Type::object) ? std::optional<Cell>(page) : std::nullopt;
}

void show_page(const Cell& page, bool shown) {
    store_field_quietly(page, face_field::visible_q, logic::cell(shown));
    const HWND window = get_face_handle(page);
    if (!window || !IsWindow(window)) return;
    ShowWindow(window, shown ? SW_SHOW : SW_HIDE);
    if (shown) SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Each face of the pane, with its 0-based place; the pane is read again for each, as the
// call may change it.
template <class Each>
void each_page(const Cell& face, Each each) {
    for (i64 n = 0;; ++n) {
        const Cell pane = object_field(face, face_field::pane);
        if (!pane.is(Type::block) || as_series(pane).index + n >= series::buffer_length(pane)) return;
        if (const std::optional<Cell> page = page_at(face, n)) each(n, *page);
    }
}

// The page of the new tab shows and every other page goes: `selected` may name the new tab
// already (a script set it), so it does not tell which page was showing.
void show_selected_page(const Cell& face, int tab) {
    each_page(face, [tab](i64 n, const Cell& page) {
        if (n != tab) show_page(page, false);
    });
    if (const std::optional<Cell> page = page_at(face, tab)) show_page(*page, true);
}

// The tabs made anew, one for each string of `data`.
void make_tabs(HWND window, const Cell& face) {
    SendMessage(window, TCM_DELETEALLITEMS, 0, 0);
    const Cell data = object_field(face, face_field::data);
    if (!data.is(Type::block)) return;
    int tabs = 0;
    for (u32 i = as_series(data).index, n = series::buffer_length(data); i < n; ++i)
        if (const Cell item = *block::cell_at(data, i); item.is(Type::string)) insert_tab(window, tabs++, item);
}

// Tabs added or taken before the selected one move it: `selected` follows it.
void keep_selected(HWND window, const Cell& face) {
    const auto tab = static_cast<int>(SendMessage(window, TCM_GETCURSEL, 0, 0));
    if (tab >= 0) store_field_quietly(face, face_field::selected, integer::cell(tab + 1));
}

}  // namespace

void fill(HWND window, const Cell& face) {
    make_tabs(window, face);
    const Cell selected = object_field(face, face_field::selected);
    if (selected.is(Type::integer))
        select(window, integer::get(selected));
    else
        store_field_quietly(face, face_field::selected, integer::cell(1));
}

void select(HWND window, i64 n) {
    const int count = tab_count(window);
    if (count == 0) return;
    const auto tab = static_cast<WPARAM>(std::clamp<i64>(n, 1, count) - 1);
    tell_parent(window, TCN_SELCHANGING);
    if (!IsWindow(window)) return;
    SendMessage(window, TCM_SETCURSEL, tab, 0);
    tell_parent(window, TCN_SELCHANGE);
}

bool notify(LPARAM lparam, LRESULT& answer) {
    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
    if (!header || (header->code != TCN_SELCHANGING && header->code != TCN_SELCHANGE)) return false;
    const HWND window = header->hwndFrom;
    const std::optional<Cell> found = face_of(window);
    if (!found || !face_type_is(*found, "tab-panel")) return false;
    const Cell face = *found;
    const int tab = static_cast<int>(SendMessage(window, TCM_GETCURSEL, 0, 0));
    answer = 0;
    if (header->code == TCN_SELCHANGING) {
        answer = raise_event(window, lparam, Code::select, static_cast<u32>(tab)) == 0 ? 1 : 0;
        return true;
    }
    if (tab < 0) return true;
    show_selected_page(face, tab);
    raise_event(window, lparam, Code::change, static_cast<u32>(tab + 1));
    store_field_quietly(face, face_field::selected, integer::cell(tab + 1));
    return true;
}

void place_page(HWND page, const Cell& face) {
    const Cell parent = object_field(face, face_field::parent);
    if (!parent.is(Type::object) || !face_type_is(parent, "tab-panel") || !face_type_is(face, "panel")) return;
    const HWND tabs = get_face_handle(parent);
    if (!tabs || !IsWindow(tabs) || GetParent(page) != tabs) return;
    // The area within the panel's size, which a batch of moves may not have given its
    // window yet.
    const Extent size = extent_of(object_field(parent, face_field::size)).value_or(Extent{});
    RECT area{0, 0, dpi::to_device(size.width), dpi::to_device(size.height)};
    SendMessage(tabs, TCM_ADJUSTRECT, 0, reinterpret_cast<LPARAM>(&area));
    store_field_quietly(face, face_field::offset, point::cell2(dpi::to_logical(area.left), dpi::to_logical(area.top)));
    store_field_quietly(face, face_field::size,
                        point::cell2(dpi::to_logical(area.width()), dpi::to_logical(area.height())));
    SetWindowPos(page, 0, area.left, area.top, area.width(), area.height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

void place_pages(const Cell& face) {
    each_page(face, [](i64, const Cell& page) {
        if (const HWND window = get_face_handle(page); window && IsWindow(window)) place_page(window, page);
    });
}

bool data_changed(HWND window, const Cell& face, const Cell& target, const Cell& action, i32 index, i32 part) {
    const Cell data = object_field(face, face_field::data);
    if (!data.is(Type::block) || !action.is(Type::word)) return false;
    auto one_of = [&action](std::initializer_list<const char*> names) {
        return std::any_of(names.begin(), names.end(), [&action](const char* name) { return word::is_named(action, name); });
    };
    const bool announced = one_of({"insert", "append", "poke", "change", "remove", "take", "clear", "move", "put",
                                   "random", "reverse", "sort", "swap", "trim"});
    if (target.is(Type::string)) {
        if (!announced) fill(window, face);
        return true;
    }
    if (!target.is(Type::block) || as_series(target).node != as_series(data).node || index < 0 || part < 0)
        return false;
    // An addition or a replacement is followed once made; a removal is followed when it
    // is announced, while the values are still there.
    if (one_of({"insert", "append", "poke", "change", "removed", "taken", "cleared", "sort", "reverse", "swap",
                "move", "put", "random", "trim"}))
        return true;
    // A rearrangement is followed by making the tabs anew; the tab selected stays the one at
    // its place, as its page does, and nobody is asked.
    if (one_of({"sorted", "reversed", "swaped", "moved", "put-ed", "randomized", "trimmed"})) {
        const auto tab = static_cast<int>(SendMessage(window, TCM_GETCURSEL, 0, 0));
        make_tabs(window, face);
        if (const int count = tab_count(window); count > 0)
            SendMessage(window, TCM_SETCURSEL, static_cast<WPARAM>(std::clamp(tab, 0, count - 1)), 0);
        keep_selected(window, face);
        return true;
    }
    const u32 from = static_cast<u32>(index), to = from + static_cast<u32>(part);
    const u32 end = std::min(to, series::buffer_length(data));
    const int at = strings_before(data, from);
    if (one_of({"remove", "take", "clear"})) {
        const int gone = strings_before(data, to) - at;
        for (u32 i = from; i < end; ++i) {
            Cell removed = *block::cell_at(data, i);
            if (removed.is(Type::string)) ownership::release_from(removed, face);
        }
        for (int k = 0; k < gone; ++k) SendMessage(window, TCM_DELETEITEM, static_cast<WPARAM>(at), 0);
        keep_selected(window, face);
        return true;
    }
    if (!one_of({"inserted", "appended", "poked", "changed"})) return false;
    // The values now in the range replace what the tabs held for it: the tabs the range
    // had are those that the strings outside it do not account for.
    const int added = strings_before(data, to) - at;
    const int outside = strings_before(data, series::buffer_length(data)) - added;
    for (int k = tab_count(window) - outside; k > 0; --k) SendMessage(window, TCM_DELETEITEM, static_cast<WPARAM>(at), 0);
    int tab = at;
    for (u32 i = from; i < end; ++i)
        if (const Cell item = *block::cell_at(data, i); item.is(Type::string)) insert_tab(window, tab++, item);
    keep_selected(window, face);
    return true;
}

}  // namespace zel::gui::tab_panel
