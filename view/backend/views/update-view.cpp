/*
 * Carries changes of face objects over to their windows. A face's `state` block holds an integer
 * of change bits; an update takes those bits, sets them to 0 and applies the matching facets in a
 * fixed order, putting them back when an error breaks in. A block of faces goes through the same
 * path, except that the moves, sizes and visibility of child windows are collected and then
 * applied in batches by parent. Laying out again at another DPI reuses the same facet code with
 * chosen bits and leaves the pending ones alone. Actors may run during an update, so windows and
 * blocks are checked again along the way.
 */
#include "view/backend/views/update-view.h"

#include <vector>

#include "platform/display/input.h"
#include "platform/display/message-loop.h"
#include "platform/display/window.h"
#include "runtime/core/cell-views.h"
#include "runtime/core/raise.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/datatype.h"
#include "runtime/datatypes/handle.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/word.h"
#include "view/backend/camera/camera.h"
#include "view/backend/controls/button-images.h"
#include "view/backend/controls/calendar.h"
#include "view/backend/controls/caret.h"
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
#include "view/backend/text/rich-text.h"
#include "view/backend/views/event-loop.h"
#include "view/backend/views/make-view.h"
#include "view/backend/views/painting.h"
#include "view/backend/views/window-proc.h"
#include "view/backend/windows/dpi.h"
#include "view/backend/windows/options.h"
#include "view/backend/windows/window-data.h"

namespace zel::gui {
namespace {

using namespace display;

// The change bit of a face field: 2 to the power of its 0-based position.
constexpr u32 bit(u32 field) { return 1u << field; }
// The changes a batch of several faces applies together.
constexpr u32 place_bits = bit(face_field::offset) | bit(face_field::size) | bit(face_field::visible_q);

// The cell of a face's change bits (value 2 of its `state` block), or null when it has none.
Cell* change_bits(const Cell& face) {
    const Cell state = object_field(face, face_field::state);
    // Fewer than two values means there is no place for the bits; callers take the null as nothing
    // to record or apply.
    if (!state.is(Type::block) || block::length(state) < 2) return nullptr;
    Cell* bits = block::cell_at(state, as_series(state).index + 1);
    return bits->is(Type::integer) ? bits : nullptr;
}

// Bits that an update interrupted by an error leaves pending again, beside any set since.
void put_back(const Cell& face, u32 pending) {
    // The bits are looked up anew because an actor may have changed the state block meanwhile.
    // With 5 left pending and 2 set since, the cell ends as 7.
    if (Cell* bits = change_bits(face)) *bits = integer::cell(static_cast<i32>(static_cast<u32>(integer::get(*bits)) | pending));
}

bool layered(HWND window) { return GetWindowLongPtr(window, GWL_EXSTYLE) & WS_EX_LAYERED; }

// The face's `offset` (a pair! becomes a point2D! in place) in device pixels; a `window`
// first makes the DPI of the monitor under its new rectangle current.
POINT device_offset(const Cell& face, bool is_window) {
    Cell offset = object_field(face, face_field::offset);
    // Quiet storing matters here: the face is in the middle of its own update, and this is a
    // change of form, not a new offset to apply.
    if (offset.is(Type::pair)) {
        pair_to_point2d(offset);
        store_field_quietly(face, face_field::offset, offset);
    }
    const Extent at = extent_of(offset).value_or(Extent{});
    if (is_window) {
        // The rectangle is given by its edges: offset 100x50 with size 300x200 gives 100, 50, 400,
        // 250. A missing offset or size counts as zero.
        const Extent size = extent_of(object_field(face, face_field::size)).value_or(Extent{});
        const RECT logical{static_cast<LONG>(at.width), static_cast<LONG>(at.height),
                           static_cast<LONG>(at.width + size.width), static_cast<LONG>(at.height + size.height)};
        dpi::of_rect(logical);
    }
    // Converted only after the DPI has been settled above. At 144 DPI, a scale of 1.5, an offset
    // of 100 becomes 150 device pixels.
    return {dpi::to_device(at.width), dpi::to_device(at.height)};
}

// Shows or hides the window, or with `deferred` only notes the wish in its flags for the batch to
// carry out. Whether it shows is asked of the caret code, since a face serving as a caret has more
// to go by than its own `visible?`. `first_show` is set before the window is shown, and only on a
// change from hidden to visible, so that code running during the showing already finds it. A
// `base` is shown with SW_SHOWNA, which does not activate it.
void apply_visibility(HWND window, const Cell& face, bool is_window, bool is_base, DeferredPlace* deferred) {
    const bool shown = caret::window_shows(window, face);
    if (is_base) caret::follow(window, face);
    if (is_window && shown && !IsWindowVisible(window))
        if (WindowRecord* record = window_record(window)) record->first_show = true;
    if (deferred)
        deferred->flags |= shown ? SWP_SHOWWINDOW : SWP_HIDEWINDOW;
    else
        ShowWindow(window, shown ? (is_base ? SW_SHOWNA : SW_SHOW) : SW_HIDE);
}

// A `window`'s `selected` face gets the keyboard focus (a field its whole text selected);
// none gives it to the window itself.
void apply_selected(HWND window, const Cell& face) {
    // Other types use `selected` for their own purposes, such as a tab number, and must not move
    // the focus here.
    if (!face_type_is(face, "window")) return;
    const Cell selected = object_field(face, face_field::selected);
    const HWND target = selected.is(Type::object) ? get_face_handle(selected) : 0;
    if (!target || !IsWindow(target)) {
        SetFocus(window);
        return;
    }
    SetFocus(target);
    // Moving the focus can run actors that close the target, so it is checked again before its
    // text is selected.
    if (IsWindow(target)) edit_faces::select_on_focus(target, selected);
}

// The frame control of a `group-box` face, else 0.
HWND group_box_frame(HWND window, const Cell& face) {
    // The frame is a separate window kept as the record's companion, which is why size, text and
    // font have to be passed on to it as well as, or instead of, the face's own window.
    if (!face_type_is(face, "group-box")) return 0;
    const WindowRecord* record = window_record(window);
    return record && IsWindow(record->companion) ? record->companion : 0;
}

// The faces that are the layer's controls draw with the font they are given.
bool controls_font(const Cell& face) {
    for (const char* type : {"text", "button", "toggle", "check", "radio"})
        if (face_type_is(face, type)) return true;
    return false;
}

// A value the layer cannot take (a rate its timer cannot run, a camera device that is not
// there) is refused: the face takes back the value in effect, and the facet's change goes
// into `refused`, dropped rather than left pending, so that the refusal is reported once and
// the face's later changes are shown.
template <class Take, class InEffect>
void take_or_refuse(const Cell& face, u32 field, u32& refused, Take take, InEffect in_effect) {
    try {
        take();
    } catch (...) {
        // Both steps come before the rethrow: the caller's handler reads `refused` to decide which
        // bits become pending again, and the face must already hold the value in effect by then.
        store_field_quietly(face, field, in_effect());
        refused |= bit(field);
        throw;
    }
}

// The facets of the changed bits, in their order. A window gone while an actor ran (a
// resize or a focus event) stops the update.
void apply(HWND window, const Cell& face, u32 changed, DeferredPlace* deferred, u32& refused) {
    const bool is_window = face_type_is(face, "window");
    const bool is_rich_text = face_type_is(face, "rich-text");
    const bool is_base = is_rich_text || face_type_is(face, "base");
    const bool is_camera = face_type_is(face, "camera");
    // Tests the bits taken when the update began. Changes that actors make meanwhile go to the
    // face's own cell and wait for a later update.
    auto on = [changed](u32 field) { return (changed & bit(field)) != 0; };

    if (on(face_field::offset)) {
        const POINT at = device_offset(face, is_window);
        if (is_base) caret::follow(window, face);
        if (deferred) {
            deferred->x = at.x;
            deferred->y = at.y;
            // SWP_NOMOVE is cleared so that the batch heeds x and y; a face whose offset did not
            // change keeps the flag and stays where it is. The size below works the same way with
            // SWP_NOSIZE.
            deferred->flags &= ~SWP_NOMOVE;
        } else {
            SetWindowPos(window, 0, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        // The move may have ended on a monitor with another DPI, so the window's own DPI is made
        // current before the size and later facets are converted.
        if (is_window) dpi::make_current(dpi::of_window(window));
    }
    if (on(face_field::size)) {
        const SIZE size = device_size(window, face, is_window);
        if (deferred) {
            deferred->width = size.cx;
            deferred->height = size.cy;
            deferred->flags &= ~SWP_NOSIZE;
        } else {
            SetWindowPos(window, 0, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            // A window the display kept smaller than asked says so in its face.
            if (is_window) read_client_size(window);
        }
        // A camera's video is fitted anew as it paints.
        if (is_camera) InvalidateRect(window, nullptr, 0);
        // The frame is sized at once even when the face's own window waits for the batch, because
        // the batch holds one place per face.
        if (const HWND frame = group_box_frame(window, face))
            SetWindowPos(frame, 0, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (face_type_is(face, "text")) InvalidateRect(window, nullptr, 1);
        if (face_type_is(face, "tab-panel")) tab_panel::place_pages(face);
    }
    if (!IsWindow(window)) return;
    if (on(face_field::text)) {
        if (is_rich_text) {
            InvalidateRect(window, nullptr, 0);
        } else if (is_base || (is_window && layered(window))) {
            paint::repaint(window, face);
        } else if (edit_faces::is_edit(face)) {
            edit_faces::set_text(window, face);
        } else {
            const HWND frame = group_box_frame(window, face);
            widgets::set_text(frame ? frame : window, face);
            // A panel paints its text itself.
            if (!is_window) InvalidateRect(window, nullptr, 0);
        }
    }
    if (on(face_field::data) && is_rich_text) InvalidateRect(window, nullptr, 0);
    if (on(face_field::data)) widgets::apply_data(window, face);
    // The tabs are filled before `selected` is applied further down, so when both changed, the
    // number picks from the new tabs.
    if (on(face_field::data) && face_type_is(face, "tab-panel")) tab_panel::fill(window, face);
    if (on(face_field::data) && face_type_is(face, "calendar")) calendar::apply_data(window, face);
    if (!IsWindow(window)) return;
    if (on(face_field::enabled_q)) {
        if (is_base) caret::follow(window, face);
        EnableWindow(window, logic_on(object_field(face, face_field::enabled_q)));
    }
    if (on(face_field::visible_q)) apply_visibility(window, face, is_window, is_base, deferred);
    if (on(face_field::selected)) {
        if (is_camera)
            take_or_refuse(face, face_field::selected, refused, [&] { select_camera(window, face); },
                           [&] { return camera_shown(window); });
        else
            apply_selected(window, face);
    }
    // `selected` was already offered to `apply_selected` above, which ignores a tab-panel; the
    // page is chosen here, and a value that is not an integer leaves it as it is.
    if (on(face_field::selected) && face_type_is(face, "tab-panel"))
        if (const Cell n = object_field(face, face_field::selected); n.is(Type::integer)) tab_panel::select(window, integer::get(n));
    if (on(face_field::flags))
        if (WindowRecord* record = window_record(window)) record->flags = get_flags(object_field(face, face_field::flags));
    if (edit_faces::is_edit(face) && IsWindow(window)) {
        // Remaking replaces the window, so `window` may no longer exist afterwards. The checks
        // that follow then end the update, rather than applying facets to a dead handle.
        if (on(face_field::para) && face_type_is(face, "area")) remake_area(face);
        else edit_faces::apply(window, face, changed);
    }
    if (range_faces::is_range(face) && IsWindow(window)) range_faces::apply(window, face, changed);
    if (list_faces::is_list(face) && IsWindow(window)) list_faces::apply(window, face, changed);
    if (!IsWindow(window)) return;
    // What a face paints itself: its picture drawn anew, at most once for all of these.
    bool repainted = false;
    auto repaint = [&] {
        if (!repainted) paint::repaint(window, face);
        repainted = true;
    };
    if (on(face_field::draw) || on(face_field::color)) repaint();
    if (on(face_field::color) && face_type_is(face, "calendar")) calendar::apply_color(window, face);
    // Moving faces within the pane marks the pane changed, and the stacking order of the child
    // windows has to follow it. A tab-panel is left out.
    if (on(face_field::pane) && !face_type_is(face, "tab-panel")) order_children(face);
    if (on(face_field::rate))
        take_or_refuse(face, face_field::rate, refused, [&] { loop::set_rate(window, object_field(face, face_field::rate)); },
                       [&] { return loop::rate_in_effect(window); });
    if (on(face_field::font)) {
        const Cell font = object_field(face, face_field::font);
        // The font is remade for the DPI before it is attached below; in the other order the
        // controls would hold the font from before.
        if (font.is(Type::object)) font::remake_for_dpi(face, font);
        if (controls_font(face)) widgets::attach_font(window, face);
        if (const HWND frame = group_box_frame(window, face)) {
            widgets::attach_font(frame, face);
            InvalidateRect(frame, nullptr, 1);
        }
        if (face_type_is(face, "tab-panel") || face_type_is(face, "calendar")) widgets::attach_font(window, face);
        repaint();
    }
    if (on(face_field::para)) repaint();
    if (on(face_field::menu)) menu::update_bar(window, face);
    if (on(face_field::image)) button_images::apply(window, face);
    if (on(face_field::image)) {
        if (is_camera) {
            // Setting a camera's `image` to none is the request for a new frame. Another value
            // there does nothing, and so does not overwrite itself.
            if (object_field(face, face_field::image).is(Type::none)) grab_camera_frame(window, face);
        } else {
            repaint();
        }
    }
    if (on(face_field::options)) apply_cursor(window, object_field(face, face_field::options));
}

}  // namespace

// Applies a face's pending changes, or returns at once when it has no bits, no living window or
// nothing pending. The face is copied first because the argument may lie in a block that an actor
// changes during the update. A rich-text is marked stale before those early returns, so this
// happens even without a window. With `deferred`, place and visibility are left there for the
// caller to apply.
void OS_update_view(const Cell& face_value, DeferredPlace* deferred) {
    const Cell face = face_value;
    if (face_type_is(face, "rich-text")) rich_text::mark_stale(face);
    Cell* bits = change_bits(face);
    const HWND window = get_face_handle(face);
    if (!bits || !window || !IsWindow(window)) return;
    // The bits are taken and zeroed before anything is applied. Cleared afterwards, they would
    // wipe out changes that actors make during the update.
    const u32 pending = static_cast<u32>(integer::get(*bits));
    if (!pending) return;
    *bits = integer::cell(0);
    if (deferred) deferred->window = window;
    // Holds for the rest of the function, so the conversions of every facet start from this
    // window's DPI.
    const dpi::Context context(window);
    u32 refused = 0;
    try {
        apply(window, face, pending, deferred, refused);
    } catch (...) {
        // All taken bits return, including those already applied, since applying a facet twice
        // does no harm but losing one does. Refused ones are left out, or the same error would
        // come up at each update.
        put_back(face, pending & ~refused);
        throw;
    }
}

void OS_update_views(const Cell& faces_value) {
    const Cell faces = faces_value;
    const Node node = as_series(faces).node;
    struct Batched {
        HWND parent;
        DeferredPlace place;
    };
    // Places are copied into the list with their parent and applied after the loop, once the faces
    // have had their other facets updated.
    std::vector<Batched> batched;
    // The block is read by index: the updates may run actors, which may change it.
    for (u32 i = as_series(faces).index;; ++i) {
        const Cell current = block_cell(node);
        if (i >= series::buffer_length(current)) break;
        const Cell face = *block::cell_at(current, i);
        // Values that are not faces are passed over, and a screen has no window of its own to
        // update.
        if (!face.is(Type::object) || face_type_is(face, "screen")) continue;
        const HWND window = get_face_handle(face);
        const Cell* bits = change_bits(face);
        // Only child windows are batched, as a batch must share one parent; top-level windows are
        // placed at once by the plain update.
        const bool child = window && IsWindow(window) && (GetWindowLongPtr(window, GWL_STYLE) & WS_CHILD);
        if (child && bits && (static_cast<u32>(integer::get(*bits)) & place_bits)) {
            Batched entry{GetParent(window), {}};
            OS_update_view(face, &entry.place);
            if (entry.place.window) batched.push_back(entry);
        } else {
            OS_update_view(face);
        }
    }
    // One batch for each run of faces of the same parent.
    for (size_t first = 0; first < batched.size();) {
        // Only neighbours in the list are joined: parents A, A, B, A give three batches, and the
        // faces keep their order.
        size_t end = first;
        while (end < batched.size() && batched[end].parent == batched[first].parent) ++end;
        const HDWP batch = BeginDeferWindowPos(8);
        for (size_t k = first; k < end; ++k) {
            const DeferredPlace& p = batched[k].place;
            // An actor of a later face may have closed this window since its place was noted.
            if (IsWindow(p.window)) DeferWindowPos(batch, p.window, 0, p.x, p.y, p.width, p.height, p.flags);
        }
        EndDeferWindowPos(batch);
        first = end;
    }
}

// Drops one field from the pending changes and keeps the others: bits 12 with the field at
// position 3 cleared leave 4. Without a bits cell it does nothing.
void clear_change(const Cell& face, u32 field) {
    if (Cell* bits = change_bits(face))
        *bits = integer::cell(static_cast<i32>(static_cast<u32>(integer::get(*bits)) & ~bit(field)));
}

namespace {

// Applies offset, size and font to the faces of a pane and then to their own panes, outer faces
// first. The bits are passed directly, whether or not anything changed, because the same logical
// values now give other device pixels. Pending changes stay pending.
void lay_out_pane(const Cell& face) {
    const Cell pane = object_field(face, face_field::pane);
    if (!pane.is(Type::block)) return;
    const Node node = as_series(pane).node;
    // Read by index: a face's update may run its actors.
    for (u32 i = as_series(pane).index;; ++i) {
        const Cell current = block_cell(node);
        if (i >= series::buffer_length(current)) break;
        const Cell child = *block::cell_at(current, i);
        const HWND window = child.is(Type::object) ? get_face_handle(child) : 0;
        if (!window || !IsWindow(window)) continue;
        if (face_type_is(child, "rich-text")) rich_text::mark_stale(child);
        // Required by `apply` but not read: none of the three facets passed can be refused.
        u32 refused = 0;
        apply(window, child, bit(face_field::offset) | bit(face_field::size) | bit(face_field::font), nullptr, refused);
        lay_out_pane(child);
    }
}

}  // namespace

// Expects the new DPI to be current already, as `follow_monitor` makes it. The window's font is
// reloaded first, then the window is sized and its pane laid out. The offset is left out on
// purpose: the window has just been moved, and applying it would move it again.
void lay_out_again(HWND window, const Cell& face) {
    font::reload_window_font(window);
    u32 refused = 0;
    apply(window, face, bit(face_field::size), nullptr, refused);
    lay_out_pane(face);
    InvalidateRect(window, nullptr, 1);
}

// Restacks the child windows in pane order. Each is put on top in turn, so the last ends
// uppermost: a pane of a, b, c leaves c above b above a. Items without a living window are
// skipped.
void order_children(const Cell& face) {
    const Cell pane = object_field(face, face_field::pane);
    if (!pane.is(Type::block)) return;
    const HDWP batch = BeginDeferWindowPos(block::length(pane));
    const u32 at = as_series(pane).index, n = series::buffer_length(pane);
    for (u32 i = at; i < n; ++i) {
        const Cell child = *block::cell_at(pane, i);
        const HWND window = child.is(Type::object) ? get_face_handle(child) : 0;
        if (window && IsWindow(window))
            DeferWindowPos(batch, window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    EndDeferWindowPos(batch);
}

// The routine behind an update of one face or a block of them; the result is none. A block is
// checked through before its first face is updated, so a wrong item raises the error with no
// window touched.
void update_view(const Cell&, const Cell* args, Cell& result) {
    const Cell value = args[0];
    result = none_cell;
    if (value.is(Type::block)) {
        const u32 at = as_series(value).index, n = series::buffer_length(value);
        for (u32 i = at; i < n; ++i) {
            const Cell& item = *block::cell_at(value, i);
            if (item.is(Type::object)) continue;
            const Cell type = datatype::of(item.type());
            raise(ErrorId::script_invalid_type, &type);
        }
        OS_update_views(value);
    } else if (value.is(Type::object)) {
        // A screen is accepted without an error but has nothing to update.
        if (!face_type_is(value, "screen")) OS_update_view(value);
    } else {
        const Cell type = datatype::of(value.type());
        raise(ErrorId::script_invalid_type, &type);
    }
}

void update_para(const Cell&, const Cell* args, Cell& result) {
    const Cell face = args[0];
    result = none_cell;
    const Cell state = object_field(face, face_field::state);
    const Cell type = object_field(face, face_field::type);
    if (!state.is(Type::block) || !type.is(Type::word)) return;
    // An area takes a new wrapping only as a new window, which face creation makes.
    if (word::is_named(type, "area")) {
        remake_area(face);
        return;
    }
    const u32 head = as_series(state).index;
    const i32 length = block::length(state);
    // A mask of 0 means the type has no paragraph styles, and the window's style is then left
    // alone.
    if (const u32 mask = para::style_mask(type); mask && length > 0) {
        const Cell window = *block::cell_at(state, head);
        // The first value of `state` must be a handle of the window kind before its number is used
        // as a window.
        if (window.is(Type::handle) && window.w1 == static_cast<u32>(handle::Kind::window)) {
            const u32 bits = para::style_bits(type, object_field(face, face_field::para));
            const display::LONG_PTR style = display::GetWindowLongPtr(window.w2, display::GWL_STYLE);
            // Only the bits under the mask are replaced. With style 5, mask 3 and new bits 2, the
            // result is 4 + 2 = 6.
            display::SetWindowLongPtr(window.w2, display::GWL_STYLE, (style & ~display::LONG_PTR{mask}) | bits);
        }
    }
    // The style alone does not redraw the face, so the `para` change is recorded for the next
    // update, beside those already pending. A value that is not an integer counts as 0.
    if (length > 1) {
        Cell* changes = block::cell_at(state, head + 1);
        const i32 known = changes->is(Type::integer) ? integer::get(*changes) : 0;
        *changes = integer::cell(known | static_cast<i32>(1u << face_field::para));
    }
}

}  // namespace zel::gui
