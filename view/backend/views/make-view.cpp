/*
 * Turns a face object into a live window and gives it its first state. create finds the class row,
 * gathers style bits from the facets, measures the window, creates it, then attaches a record and
 * runs the set-up for the face's type. The record and the face stored in it must be in place
 * before those set-ups, and since the window may be gone after one of them, later steps test it
 * again. The routine and the remaking of an area both go through make_view, which holds the DPI
 * context around create.
 */
#include "view/backend/views/make-view.h"

#include <cstdio>
#include <string>

#include "platform/display/controls/controls.h"
#include "platform/display/controls/month-calendar.h"
#include "platform/display/input.h"
#include "platform/display/message-loop.h"
#include "platform/display/system.h"
#include "platform/display/utf16.h"
#include "platform/display/window.h"
#include "runtime/core/cell-views.h"
#include "runtime/core/raise.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/handle.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/tuple.h"
#include "runtime/datatypes/word.h"
#include "runtime/io/print-hooks.h"
#include "runtime/text/string-utf8.h"
#include "view/backend/camera/camera.h"
#include "view/backend/controls/button-images.h"
#include "view/backend/controls/calendar.h"
#include "view/backend/controls/edit-faces.h"
#include "view/backend/controls/list-faces.h"
#include "view/backend/controls/menu.h"
#include "view/backend/controls/range-faces.h"
#include "view/backend/controls/tab-panel.h"
#include "view/backend/controls/widgets.h"
#include "view/backend/faces/facets.h"
#include "view/backend/faces/points.h"
#include "view/backend/text/font.h"
#include "view/backend/text/para.h"
#include "view/backend/views/event-loop.h"
#include "view/backend/views/painting.h"
#include "view/backend/views/screens.h"
#include "view/backend/windows/dpi.h"
#include "view/backend/windows/options.h"
#include "view/backend/windows/window-data.h"

namespace zel::gui {
namespace {

using namespace display;

// The class and the styles each face type adds. The native widgets' classes are registered
// with the widgets: a type whose class is not registered cannot be made yet.
struct TypeRow {
    const char* type;
    const char16_t* class_name;
    DWORD style;
};
// Each style is only the fixed part of its type; create adds the rest. `check` names no box kind
// because create picks the two-state or three-state one by flag. `base` and `rich-text` have the
// same class and style, so the window's record notes which of them it is.
const TypeRow type_table[] = {
    {"button", u"ZelButton", BS_MULTILINE},
    {"toggle", u"ZelButton", BS_PUSHLIKE | BS_AUTOCHECKBOX},
    {"check", u"ZelButton", WS_TABSTOP},
    {"radio", u"ZelButton", WS_TABSTOP | BS_RADIOBUTTON},
    {"panel", u"ZelPanel", WS_CLIPCHILDREN},
    {"group-box", u"ZelPanel", 0},
    {"tab-panel", u"ZelTabPanel", 0},
    {"field", u"ZelField", WS_TABSTOP | ES_AUTOHSCROLL},
    {"area", u"ZelArea", WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL},
    {"text", u"ZelFace", 0},
    {"text-list", u"ZelListBox", WS_VSCROLL | WS_HSCROLL},
    {"drop-down", u"ZelCombo", 0},
    {"drop-list", u"ZelCombo", 0},
    {"progress", u"ZelProgress", 0},
    {"slider", u"ZelSlider", 0},
    {"scroller", u"ZelScroller", 0},
    {"base", u"ZelBase", WS_CLIPCHILDREN},
    {"rich-text", u"ZelBase", WS_CLIPCHILDREN},
    {"camera", u"ZelCamera", 0},
    {"calendar", u"ZelCalendar", MCS_NOTODAY | MCS_SHORTDAYSOFWEEK | MCS_NOSELCHANGEONNAV},
    {"window", u"ZelWindow", WS_CAPTION | WS_CLIPCHILDREN},
};

// Null stands both for a value that is not a word and for a word missing from the table; create
// raises the same error for either.
const TypeRow* row_of(const Cell& type) {
    if (!type.is(Type::word)) return nullptr;
    for (const TypeRow& row : type_table)
        if (word::is_named(type, row.type)) return &row;
    return nullptr;
}

bool layered(HWND window) { return window && (GetWindowLongPtr(window, GWL_EXSTYLE) & WS_EX_LAYERED); }

// A `window`'s styles from its flags.
DWORD window_style(u32 flags, DWORD style, DWORD& ex_style, const Cell& face) {
    style |= WS_CAPTION | WS_CLIPCHILDREN;
    if (!(flags & face_flag::no_min)) style |= WS_MINIMIZEBOX;
    if (!(flags & face_flag::no_max)) style |= WS_MAXIMIZEBOX;
    if (!(flags & face_flag::no_buttons)) style |= WS_SYSMENU;
    if (flags & face_flag::popup) ex_style |= WS_EX_TOOLWINDOW;
    // A window that cannot be resized loses the maximize box even when the flags above allowed it.
    if (flags & face_flag::resize) style |= WS_THICKFRAME;
    else style &= ~WS_MAXIMIZEBOX;
    // A window with a menu bar keeps its system menu.
    if (menu::is_bar(object_field(face, face_field::menu), object_field(face, face_field::type))) style |= WS_SYSMENU;
    // From here the style is assigned, not extended, so the caption, boxes and system menu
    // gathered above are dropped. The test for no_border comes last and wins: with both flags set,
    // the result is WS_POPUP without WS_BORDER.
    if (flags & face_flag::no_title) style = WS_POPUP | WS_BORDER;
    if (flags & face_flag::no_border) {
        style = WS_POPUP;
        if (layered_by_color(face))
            ex_style |= WS_EX_LAYERED;
        else
            ex_style |= accelerated_style(object_field(face, face_field::options));
    }
    return style;
}

// The outer size of a window whose client area is `client` device pixels, with its menu bar
// at the current DPI when it has one.
SIZE outer_size(SIZE client, DWORD style, DWORD ex_style, bool bar) {
    // The rectangle grows outwards from the client area, so its left and top can turn negative and
    // the size must be taken as a difference. With a frame of 8 pixels on each side, a client
    // width of 200 gives left -8 and right 208, hence 216.
    RECT r{0, 0, client.cx, client.cy};
    AdjustWindowRectExForDpi(&r, style, bar ? 1 : 0, ex_style, dpi::current());
    return {r.width(), r.height()};
}

// The initial state of the faces that are the layer's controls: their font and check
// state; a `group-box` gets its frame, a BUTTON control of its size holding its text.
void set_up_widget(HWND window, const Cell& face, const Cell& type, DWORD style, DWORD ex_style) {
    const bool boxed = word::is_named(type, "check") || word::is_named(type, "radio") || word::is_named(type, "toggle");
    // The font is attached before the button images and the check state are applied.
    if (boxed || word::is_named(type, "button") || word::is_named(type, "text")) widgets::attach_font(window, face);
    if (word::is_named(type, "button") || word::is_named(type, "toggle")) button_images::apply(window, face);
    if (boxed) widgets::set_check_state(window, face);
    if (!word::is_named(type, "group-box")) return;
    RECT client;
    GetClientRect(window, &client);
    const Cell text = object_field(face, face_field::text);
    const std::u16string title = text.is(Type::string) ? utf16_of(unicode::utf8_of(text)) : std::u16string();
    // The face's own window is the panel behind, and this control is its child. Clearing
    // BS_TYPEMASK removes any button kind already in the style, so that BS_GROUPBOX is not mixed
    // with another kind.
    const HWND frame = CreateWindowEx(ex_style, u"BUTTON", title, (style & ~BS_TYPEMASK) | WS_VISIBLE | WS_GROUP | BS_GROUPBOX, 0, 0,
                                      client.right, client.bottom, window, 0, nullptr);
    SendMessage(frame, WM_SETFONT, font::window_default(window), 0);
    // Keeps the frame's handle with the panel, so that code holding only the face's window can
    // reach the frame.
    if (WindowRecord* record = window_record(window)) record->companion = frame;
}

HWND create(const Cell& face, HWND parent) {
    const Cell type = object_field(face, face_field::type);
    const TypeRow* row = row_of(type);
    // A group box draws its frame with a button control, which comes with the widgets.
    if (!row || !GetClassInfoEx(row->class_name, nullptr) ||
        (word::is_named(type, "group-box") && !GetClassInfoEx(u"BUTTON", nullptr)))
        raise(ErrorId::script_face_type, &type);
    const bool is_window = word::is_named(type, "window");
    const bool is_base = word::is_named(type, "base") || word::is_named(type, "rich-text");

    const u32 flags = get_flags(object_field(face, face_field::flags));
    Cell offset = object_field(face, face_field::offset);
    if (offset.is(Type::pair)) {
        // The face itself is changed: a pair offset is replaced by its point2d form, stored
        // quietly, and the position below is read from the converted value.
        pair_to_point2d(offset);
        store_field_quietly(face, face_field::offset, offset);
    }
    const Cell size = object_field(face, face_field::size);
    const Extent extent = extent_of(size).value_or(Extent{});
    double width = extent.width, height = extent.height;
    const Extent at = extent_of(offset).value_or(Extent{});
    const double x = at.width, y = at.height;

    DWORD style = WS_CHILD | WS_CLIPSIBLINGS, ex_style = 0;
    const Cell visible = object_field(face, face_field::visible_q);
    // A `window` is not created visible, even when its `visible?` is true.
    if (!is_window && logic_on(visible))
        style |= WS_VISIBLE;
    const Cell para = object_field(face, face_field::para);
    if (para.is(Type::object)) style |= para::style_bits(type, para);
    const Cell enabled = object_field(face, face_field::enabled_q);
    // Only an explicit false disables the window; a value that is not a logic leaves it enabled.
    if (enabled.is(Type::logic) && !logic::get(enabled)) style |= WS_DISABLED;
    if (flags & face_flag::scrollable) style |= WS_HSCROLL | WS_VSCROLL;
    style |= row->style;
    if (word::is_named(type, "check")) style |= flags & face_flag::tri_state ? BS_AUTO3STATE : BS_AUTOCHECKBOX;
    if (edit_faces::is_edit(face)) style |= edit_faces::styles(face, flags, ex_style);
    if (range_faces::is_range(face)) style |= range_faces::styles(face, width, height);
    if (list_faces::is_list(face)) style |= list_faces::styles(face, flags, ex_style);

    // A panel inside a layered parent becomes layered too, whatever its own colour; for base faces
    // the colour can also ask for it.
    if (word::is_named(type, "panel") && layered(parent)) ex_style |= WS_EX_LAYERED;
    if (is_base) {
        if (layered(parent) || layered_by_color(face))
            ex_style |= WS_EX_LAYERED;
        else
            ex_style |= accelerated_style(object_field(face, face_field::options));
    }

    HWND owner_or_parent = parent;
    int cx = 0, cy = 0;
    HMENU bar = 0;
    if (is_window) {
        // The child style is removed since this is a top-level window; the caption and clipping
        // bits are left for window_style to decide.
        style = window_style(flags, style & ~(WS_CHILD | WS_CAPTION | WS_CLIPCHILDREN), ex_style, face);
        // A negative size means none was chosen, and 200 logical units are used; zero is kept as
        // it is.
        if (width < 0) width = 200;
        if (height < 0) height = 200;
        // This rectangle is in logical units and cuts fractions off: x 10.6 with width 200.5 gives
        // left 10 and right 211. It only serves the DPI lookup, which must precede the conversions
        // to device pixels below.
        RECT logical{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x + width),
                     static_cast<LONG>(y + height)};
        dpi::of_rect(logical);
        bar = menu::make_bar(face);
        const SIZE outer = outer_size({dpi::to_device(width), dpi::to_device(height)}, style, ex_style, bar != 0);
        cx = outer.cx;
        cy = outer.cy;
        // A modal window is owned by the window active at this moment, not by the parent passed
        // in.
        if (flags & face_flag::modal) owner_or_parent = GetActiveWindow();
    } else {
        cx = dpi::to_device(width);
        cy = dpi::to_device(height);
    }

    // A rate that cannot run fails before any window is made.
    const Cell rate = object_field(face, face_field::rate);
    // The period is not kept; the call is made for its check alone, and the rate is set once the
    // window stands.
    if (!rate.is(Type::none)) loop::rate_period(rate);

    std::u16string title;
    const Cell text = object_field(face, face_field::text);
    // The text of an `area` is not passed as the window's title; text that is not a string gives
    // an empty title.
    if (text.is(Type::string) && !word::is_named(type, "area")) title = utf16_of(unicode::utf8_of(text));

    // The window procedure receives the address of this local copy, so it may read the face during
    // creation but must not keep the pointer.
    const Cell param = face;
    const HWND window = CreateWindowEx(ex_style, row->class_name, title, style, dpi::to_device(x), dpi::to_device(y),
                                       cx, cy, owner_or_parent, bar, const_cast<Cell*>(&param));
    if (!window) {
        // No window took the menu bar over, so it has to be destroyed here.
        if (bar) DestroyMenu(bar);
        stdio::write_output_line("*** View Error: CreateWindowEx failed!");
        return 0;
    }
    // The window may land on a monitor of another DPI than the one looked up. The size is then
    // worked out again from the logical values, since a client width of 400 pixels at 96 DPI must
    // be 600 at 144; the position stays.
    if (is_window && GetDpiForWindow(window) != dpi::current()) {
        dpi::make_current(GetDpiForWindow(window));
        const SIZE outer = outer_size({dpi::to_device(width), dpi::to_device(height)}, style, ex_style, bar != 0);
        SetWindowPos(window, 0, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    WindowRecord* record = attach_window_record(window);
    record->pair_sizes = size.is(Type::pair);
    record->rich_text = word::is_named(type, "rich-text");
    // Puts the new window above its siblings without activating it, so faces made in order are
    // also stacked in order.
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    const Cell font = object_field(face, face_field::font);
    // Done before set_up_widget and the later branches attach the font to the window.
    if (font.is(Type::object)) font::remake_for_dpi(face, font);
    // Painting finds its face through the window, so the face has to be stored before any set-up
    // that draws.
    store_face(window, face);
    apply_cursor(window, object_field(face, face_field::options));

    if (is_base) {
        record->companion = 0;
        record->caret = 0;
        record->press_count = 0;
        record->render.reset();
    } else if (is_window) {
        record->companion = 0;
        record->frame_offset = {};
        record->geometry = Geometry::still;
        record->window_font = 0;
        record->render.reset();
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        // The screen position of the client area's top-left corner, in contrast to the outer
        // corner of the frame.
        record->client_origin = origin;
        record->monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
        record->monitor_area = monitor_area(record->monitor);
        record->layout_dpi = dpi::current();
        font::reload_window_font(window);
    }
    set_up_widget(window, face, type, style, ex_style);
    if (!IsWindow(window)) return 0;
    if (edit_faces::is_edit(face) && IsWindow(window)) edit_faces::set_up(window, face);
    if (range_faces::is_range(face) && IsWindow(window)) range_faces::set_up(window, face);
    if (list_faces::is_list(face) && IsWindow(window)) list_faces::set_up(window, face);
    if (!rate.is(Type::none)) loop::set_rate(window, rate);
    // The record is fetched again because the set-ups above may have destroyed the window, which
    // would leave the old pointer stale.
    if ((record = window_record(window))) record->flags = flags;
    // For a layered base this draws the first picture and can show the window, so it follows the
    // common set-up.
    if (is_base && IsWindow(window)) paint::set_up_base(window, face);
    if (word::is_named(type, "camera") && IsWindow(window)) open_camera(window, face);
    if (word::is_named(type, "tab-panel") && IsWindow(window)) {
        widgets::attach_font(window, face);
        tab_panel::fill(window, face);
    }
    if (word::is_named(type, "calendar") && IsWindow(window)) {
        widgets::attach_font(window, face);
        calendar::apply_data(window, face);
        calendar::apply_color(window, face);
    }
    if (IsWindow(window)) tab_panel::place_page(window, face);
    return window;
}

}  // namespace

HWND make_view(const Cell& face, HWND parent) {
    // A named object, so that the context lasts until create has returned.
    const dpi::Context context(parent);
    return create(face, parent);
}

void remake_area(const Cell& face) {
    const Cell state = object_field(face, face_field::state);
    const HWND old = get_face_handle(face);
    if (!old || !IsWindow(old)) return;
    // The content and the parent are read while the old window still exists; both are lost once it
    // is destroyed.
    const edit_faces::AreaContent content = edit_faces::area_content(old);
    const HWND parent = GetParent(old);
    // The record is released first, so the old window is destroyed without it.
    release_window_record(old);
    DestroyWindow(old);
    const HWND made = make_view(face, parent);
    *block::cell_at(state, as_series(state).index) =
        made ? handle::cell(made, handle::Kind::window) : handle::cell(0, handle::Kind::null);
    if (!made) return;
    edit_faces::restore_area(made, face, content);
}

void make_view_routine(const Cell&, const Cell* args, Cell& result) {
    // The arguments are copied before the result is written. The parent's raw handle is taken
    // without a type test, so the caller must pass a handle cell, with 0 in it for no parent.
    const Cell face = args[0];
    const Cell parent = args[1];
    const HWND window = make_view(face, parent.w2);
    result = window ? handle::cell(window, handle::Kind::window) : handle::cell(0, handle::Kind::null);
}

}  // namespace zel::gui
